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

namespace {
// Each Chromium-family browser reads the NativeMessagingHosts folder of its
// own configuration; Firefox and Tor Browser read the Mozilla one.
const QString braveHosts = QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts");
const QString vivaldiHosts = QStringLiteral(".config/vivaldi/NativeMessagingHosts");
const QString chromeHosts = QStringLiteral(".config/google-chrome/NativeMessagingHosts");
const QString chromiumHosts = QStringLiteral(".config/chromium/NativeMessagingHosts");
const QString edgeHosts = QStringLiteral(".config/microsoft-edge/NativeMessagingHosts");
const QString mozillaHosts = QStringLiteral(".mozilla/native-messaging-hosts");
} // namespace

BrowserHelperInstaller::BrowserHelperInstaller(std::shared_ptr<BrowserSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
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
    case BrowserSettings::FIREFOX:
    case BrowserSettings::TOR_BROWSER: return home + mozillaHosts;
    case BrowserSettings::CUSTOM: return m_settings->customBrowserLocation();
    default: return {};
    }
}

QString BrowserHelperInstaller::nativeMessageFilePath(int browser) const
{
    const QString location = registryLocation(browser);
    if (location.isEmpty())
        return {};
    return QDir::toNativeSeparators(location + QLatin1Char('/') + Constants::NativeMessagingHostName +
                                    QStringLiteral(".json"));
}

QJsonObject BrowserHelperInstaller::nativeMessageManifest(int browser) const
{
    QJsonObject manifest;
    manifest.insert(QStringLiteral("name"), Constants::NativeMessagingHostName);
    manifest.insert(QStringLiteral("description"), QStringLiteral("Vaxon companion app browser integration"));
    manifest.insert(QStringLiteral("path"), QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                                     QStringLiteral("/vaxon-app-browser-proxy")));
    manifest.insert(QStringLiteral("type"), QStringLiteral("stdio"));
    const bool extensions = browser == BrowserSettings::CUSTOM
                                ? m_settings->customBrowserType() == BrowserSettings::FIREFOX
                                : Constants::usesAllowedExtensions(browser);
    if (extensions)
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray::fromStringList(Constants::FirefoxAllowedExtensions));
    else
        manifest.insert(QStringLiteral("allowed_origins"), QJsonArray::fromStringList(Constants::ChromeAllowedOrigins));
    return manifest;
}

bool BrowserHelperInstaller::isBrowserEnabled(int browser) const
{
    const QString path = nativeMessageFilePath(browser);
    return !path.isEmpty() && QFile::exists(path);
}

bool BrowserHelperInstaller::createNativeMessageFile(int browser)
{
    const QString path = nativeMessageFilePath(browser);
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SPDLOG_ERROR("Failed to open message file for writing at {} - {}", path, file.errorString());
        return false;
    }
    const QByteArray json = QJsonDocument(nativeMessageManifest(browser)).toJson(QJsonDocument::Indented);
    if (file.write(json) != json.size()) {
        SPDLOG_ERROR("Failed to write message file for writing at {} - {}", path, file.errorString());
        return false;
    }
    SPDLOG_INFO("Written script {}", path);
    return true;
}

void BrowserHelperInstaller::setBrowserEnabled(int browser, bool enable)
{
    const QString location = registryLocation(browser);
    if (enable) {
        SPDLOG_INFO("Create in registry at {}", location);
        if (!createNativeMessageFile(browser)) {
            QMessageBox::critical(nullptr, tr("Failed to setup browser"),
                                  tr("Unable to save browser settings for: %1").arg(browserName(browser)));
        }
        return;
    }
    const QString path = nativeMessageFilePath(browser);
    SPDLOG_INFO("Remove script {}", path);
    SPDLOG_INFO("Delete in registry at {}", location);
    if (!path.isEmpty())
        QFile::remove(path);
}
