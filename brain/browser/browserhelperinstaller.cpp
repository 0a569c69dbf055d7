/*
 * Writes, copies and removes native-messaging host manifests so that browsers can launch the proxy
 * program. nativeMessageFilePath names each browser's own manifest in manifestDirectory, and
 * registrationFilePath names the shared file in the browser's host folder. setBrowserEnabled first
 * writes the manifest with createNativeMessageFile, then copies its bytes to the registration with
 * writeRegistration. Disabling removes the manifest, and removes the registration only when no
 * other browser using that folder still has its manifest. Allowed extension lists come from
 * environment variables and fall back to built-in constants.
 */
#include "browser/browserhelperinstaller.h"

#include "browser/browsersettings.h"
#include "constants.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// Each Chromium-family browser reads the NativeMessagingHosts folder of its
// own configuration; Firefox and Tor Browser read the Mozilla one.
const QString braveHosts = QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts");
const QString vivaldiHosts = QStringLiteral(".config/vivaldi/NativeMessagingHosts");
const QString chromeHosts = QStringLiteral(".config/google-chrome/NativeMessagingHosts");
const QString chromiumHosts = QStringLiteral(".config/chromium/NativeMessagingHosts");
const QString edgeHosts = QStringLiteral(".config/microsoft-edge/NativeMessagingHosts");
const QString mozillaHosts = QStringLiteral(".mozilla/native-messaging-hosts");

// Identifiers from the deployment setting, or the built-in ones when it is
// unset or holds one that is not well formed.
QStringList configuredIds(const char *variable, const QStringList &builtIn, const QRegularExpression &wellFormed)
{
    const QString configured = qEnvironmentVariable(variable).trimmed();
    if (configured.isEmpty())
        return builtIn;
    QStringList ids;
    for (const QString &part : configured.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!wellFormed.match(id).hasMatch()) {
            // Only the first 64 characters are logged, so an overlong value cannot flood the log.
            SPDLOG_ERROR("Refusing extension identifier in {}: {}; using the built-in ones", variable,
                         id.left(64));
            return builtIn;
        }
        ids.append(id);
    }
    return ids.isEmpty() ? builtIn : ids;
}

QStringList builtInChromiumIds()
{
    QStringList ids;
    for (QString origin : Constants::ChromeAllowedOrigins)
        ids.append(origin.remove(QStringLiteral("chrome-extension://")).remove(QLatin1Char('/')));
    return ids;
}

void showMessageBox(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

} // namespace

BrowserHelperInstaller::BrowserHelperInstaller(std::shared_ptr<BrowserSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_notifier(&showMessageBox)
{
}

QString BrowserHelperInstaller::browserName(int browser) const
{
    switch (browser) {
    case BrowserSettings::BRAVE: return QStringLiteral("Brave");
    case BrowserSettings::CHROME: return QStringLiteral("Chrome");
    case BrowserSettings::CHROMIUM: return QStringLiteral("Chromium");
    case BrowserSettings::EDGE: return QStringLiteral("Edge");
    case BrowserSettings::FIREFOX: return QStringLiteral("Firefox");
    case BrowserSettings::TOR_BROWSER: return QStringLiteral("Tor");
    case BrowserSettings::VIVALDI: return QStringLiteral("Vivaldi");
    case BrowserSettings::CUSTOM: return QStringLiteral("custom");
    default: return {};
    }
}

QString BrowserHelperInstaller::registryLocation(int browser) const
{
    const QString home = QDir::homePath() + QLatin1Char('/');
    switch (browser) {
    case BrowserSettings::BRAVE: return home + braveHosts;
    case BrowserSettings::CHROME: return home + chromeHosts;
    case BrowserSettings::VIVALDI: return home + vivaldiHosts;
    case BrowserSettings::CHROMIUM: return home + chromiumHosts;
    case BrowserSettings::EDGE: return home + edgeHosts;
    // Firefox and Tor return the same path. This is what lets registrationStillNeeded find them
    // sharing one registration file.
    case BrowserSettings::FIREFOX:
    case BrowserSettings::TOR_BROWSER: return home + mozillaHosts;
    case BrowserSettings::CUSTOM: return m_settings->customBrowserLocation();
    default: return {};
    }
}

QString BrowserHelperInstaller::registrationFilePath(int browser) const
{
    const QString location = registryLocation(browser);
    // An unknown browser gives an empty location, and the empty path is passed on instead of
    // building a file name at the root folder.
    if (location.isEmpty())
        return {};
    return QDir::toNativeSeparators(location + QLatin1Char('/') + Constants::NativeMessagingHostName
                                    + QStringLiteral(".json"));
}

QString BrowserHelperInstaller::manifestDirectory()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFile::exists(appDir + QStringLiteral("/vaxon.ini")))
        return appDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString BrowserHelperInstaller::nativeMessageFilePath(int browser) const
{
    // The browser's name becomes part of the file name, so browsers that share a registration
    // folder still get separate manifests, for example "<dir>/<host>_Firefox.json".
    const QString name = browserName(browser);
    if (name.isEmpty())
        return {};
    return QDir::toNativeSeparators(
        QStringLiteral("%1/%2_%3.json").arg(manifestDirectory(), Constants::NativeMessagingHostName, name));
}

QStringList BrowserHelperInstaller::chromiumAllowedOrigins()
{
    static const QRegularExpression chromiumId(QStringLiteral("^[a-p]{32}$"));
    QStringList origins;
    for (const QString &id : configuredIds(ChromiumExtensionsVariable, builtInChromiumIds(), chromiumId))
        origins.append(QStringLiteral("chrome-extension://%1/").arg(id));
    return origins;
}

QStringList BrowserHelperInstaller::firefoxAllowedExtensions()
{
    // Firefox add-on ids are an e-mail-like name or a braced UUID.
    static const QRegularExpression firefoxId(QStringLiteral("^(\\{[0-9A-Fa-f-]{36}\\}|[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+)$"));
    return configuredIds(FirefoxExtensionsVariable, Constants::FirefoxAllowedExtensions, firefoxId);
}

QJsonObject BrowserHelperInstaller::nativeMessageManifest(int browser) const
{
    QJsonObject manifest;
    manifest.insert(QStringLiteral("name"), Constants::NativeMessagingHostName);
    manifest.insert(QStringLiteral("description"), QStringLiteral("Vaxon companion app browser integration"));
    // The path points at the proxy executable beside this application, whichever folder holds the
    // manifest.
    manifest.insert(QStringLiteral("path"), QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
                                                                     + QStringLiteral("/vaxon-app-browser-proxy")));
    manifest.insert(QStringLiteral("type"), QStringLiteral("stdio"));
    // A custom browser gets the key of its configured type: Firefox gets allowed_extensions and
    // any other type gets allowed_origins. Known browsers ask Constants.
    const bool extensions = browser == BrowserSettings::CUSTOM
                                ? m_settings->customBrowserType() == BrowserSettings::FIREFOX
                                : Constants::usesAllowedExtensions(browser);
    if (extensions)
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray::fromStringList(firefoxAllowedExtensions()));
    else
        manifest.insert(QStringLiteral("allowed_origins"), QJsonArray::fromStringList(chromiumAllowedOrigins()));
    return manifest;
}

bool BrowserHelperInstaller::isBrowserEnabled(int browser) const
{
    const QString path = registrationFilePath(browser);
    // Enabled means the registration copy exists; the browser's own manifest is not checked here.
    return !path.isEmpty() && QFile::exists(path);
}

bool BrowserHelperInstaller::createNativeMessageFile(int browser)
{
    const QString path = nativeMessageFilePath(browser);
    if (path.isEmpty())
        return false;
    // The result of mkpath is not checked; a missing folder makes the open below fail instead.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written to a temporary file and renamed over the old one: a failed
    // write leaves no partial manifest behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SPDLOG_ERROR("Failed to open message file for writing at {} - {}", path, file.errorString());
        return false;
    }
    const QByteArray json = QJsonDocument(nativeMessageManifest(browser)).toJson(QJsonDocument::Indented);
    // A short write and a failed commit both count as failure; without a commit, QSaveFile
    // discards its temporary file and the old file stays.
    if (file.write(json) != json.size() || !file.commit()) {
        SPDLOG_ERROR("Failed to write message file for writing at {} - {}", path, file.errorString());
        return false;
    }
    SPDLOG_INFO("Written script {}", path);
    return true;
}

bool BrowserHelperInstaller::writeRegistration(int browser)
{
    const QString path = registrationFilePath(browser);
    if (path.isEmpty()) {
        SPDLOG_ERROR("No native-messaging folder for browser {}", browser);
        return false;
    }
    // The registration is a byte copy of the manifest just written, so the two match until the
    // next enable.
    QFile manifest(nativeMessageFilePath(browser));
    if (!manifest.open(QIODevice::ReadOnly)) {
        SPDLOG_ERROR("Failed to read message file {} - {}", manifest.fileName(), manifest.errorString());
        return false;
    }
    const QByteArray content = manifest.readAll();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        SPDLOG_ERROR("Failed to write registration at {} - {}", path, file.errorString());
        return false;
    }
    return true;
}

// Another browser that reads the same folder and is still registered (its
// manifest exists) keeps the shared registration.
bool BrowserHelperInstaller::registrationStillNeeded(int browser) const
{
    const QString path = registrationFilePath(browser);
    // Checks every supported browser other than this one; for example, disabling Firefox keeps the
    // shared Mozilla registration while Tor's manifest still exists.
    for (int other = BrowserSettings::FIRST_SUPPORTED; other < BrowserSettings::MAX_SUPPORTED; ++other) {
        if (other != browser && registrationFilePath(other) == path && QFile::exists(nativeMessageFilePath(other)))
            return true;
    }
    return false;
}

bool BrowserHelperInstaller::setBrowserEnabled(int browser, bool enable)
{
    const QString location = registryLocation(browser);
    if (enable) {
        SPDLOG_INFO("Create in registry at {}", location);
        // The manifest first: a registration never points at a missing file.
        // A failure removes what this call wrote, so no half registration
        // stays behind.
        const bool wasEnabled = isBrowserEnabled(browser);
        if (createNativeMessageFile(browser) && writeRegistration(browser))
            return true;
        // An earlier complete registration keeps its own files (both are
        // replaced only by a rename); a new one leaves nothing.
        if (!wasEnabled)
            QFile::remove(nativeMessageFilePath(browser));
        m_notifier(tr("Failed to setup browser"), tr("Unable to save browser settings for: %1").arg(browserName(browser)));
        return false;
    }
    // Disabling always returns true; the results of the removals are not checked.
    const QString path = nativeMessageFilePath(browser);
    SPDLOG_INFO("Remove script {}", path);
    if (!path.isEmpty())
        QFile::remove(path);
    SPDLOG_INFO("Delete in registry at {}", location);
    // Each other browser on the same folder counts through its own manifest, which stays until
    // that browser is itself disabled.
    if (registrationStillNeeded(browser)) {
        SPDLOG_INFO("Registration at {} stays: another browser reads it", location);
        return true;
    }
    const QString registration = registrationFilePath(browser);
    if (!registration.isEmpty())
        QFile::remove(registration);
    return true;
}
