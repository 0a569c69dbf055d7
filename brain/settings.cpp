/*
 * Implements the process-wide settings object. The constructor loads the language and consent
 * values from the persistent store, and on a first start it picks a default language and saves it.
 * Each setter writes only a changed value back and then emits that value's change signal. Service
 * addresses come from environment variables checked by isAcceptableServiceUrl, with the built-in
 * defaults used when a variable is unset or refused. The keep-alive interval lives in a file-level
 * atomic rather than a member, so it is read and written without locking and is lost at exit.
 */
#include "settings.h"

#include "constants.h"
#include "persistentappstatestorage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QJSEngine>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

#include "logging.h"
#include "tracecontext.h"

#include <atomic>

namespace {

// Read by every codec when it is created; changed at run time by the pages
// and not persisted.
std::atomic<int> keepAliveIntervalMs{5000};

const QString releaseServiceDefault = QStringLiteral("https://releases.vaxonring.com");
const QString popsServiceDefault = QStringLiteral("https://pops.vaxonring.com");
const QString makerWebSiteDefault = QStringLiteral("https://www.vaxonring.com");
// popsEndpoint appends this to a base address that serviceBaseUrl returns without a path or
// trailing slash, so the two join with exactly one slash.
const QString popsApiPath = QStringLiteral("/api/pops/v1");

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

Settings *Settings::instance()
{
    // A function-local static, built on the first call (C++ makes that construction thread-safe)
    // and destroyed at process exit.
    static Settings settings;
    return &settings;
}

Settings *Settings::create(QQmlEngine *, QJSEngine *)
{
    Settings *settings = instance();
    // The engine must never delete this static object, because it did not allocate it.
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

void Settings::init()
{
    // mkpath also succeeds when the folder already exists; the results are not checked.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    SPDLOG_INFO("... and app version {}", QCoreApplication::applicationVersion());
}

Settings::Settings()
{
    VAXON_TRACE_SCOPE();
    const auto store = PersistentAppStateStorage::instance();
    m_marketingCommunicationAllowed =
        store->queryVariant(Constants::StoreKeys::MarketingCommunication, Constants::StoreDefaults::MarketingCommunication)
            .toBool();
    m_languageOnboardingCompleted = store->queryVariant(Constants::StoreKeys::LanguageOnboardingCompleted,
                                                        Constants::StoreDefaults::LanguageOnboardingCompleted)
                                        .toBool();
    // An empty default tells "never stored" apart from a stored language.
    m_currentLanguage = store->queryVariant(Constants::StoreKeys::Language, QString()).toString();
    if (m_currentLanguage.isEmpty()) {
        // For example, a system locale of "fr_FR" gives "fr_CA" and "de_DE" gives "en". The choice
        // is saved at once, so later starts keep it even if the system locale changes.
        m_currentLanguage = defaultLanguageFor(QLocale::system().name());
        store->saveVariant(Constants::StoreKeys::Language, m_currentLanguage);
    }
}

QString Settings::defaultLanguageFor(const QString &systemLocaleName)
{
    // A case-sensitive prefix test, so "fr", "fr_CA" and "fr_BE" all count as French.
    return systemLocaleName.startsWith(QLatin1String("fr")) ? QStringLiteral("fr_CA") : QStringLiteral("en");
}

QString Settings::version() const
{
    return QCoreApplication::applicationVersion();
}

QString Settings::serverEndpoint() const
{
    return serviceBaseUrl(ReleaseServiceVariable, releaseServiceDefault);
}

QString Settings::makerWebSite() const
{
    return serviceBaseUrl(MakerWebSiteVariable, makerWebSiteDefault);
}

QString Settings::popsEndpoint()
{
    return serviceBaseUrl(PopsServiceVariable, popsServiceDefault) + popsApiPath;
}

QString Settings::serverApiPath()
{
    return QStringLiteral("api/v2");
}

int Settings::keepAliveInterval() const
{
    return keepAliveIntervalMs.load();
}

void Settings::setKeepAliveInterval(int milliseconds)
{
    keepAliveIntervalMs.store(milliseconds);
}

void Settings::setMarketingCommunicationAllowed(bool allowed)
{
    VAXON_TRACE_SCOPE();
    // Returning early avoids a store write and a signal when nothing changed; the same guard is
    // used in each persisted setter below.
    if (allowed == m_marketingCommunicationAllowed)
        return;
    m_marketingCommunicationAllowed = allowed;
    PersistentAppStateStorage::instance()->saveVariant(Constants::StoreKeys::MarketingCommunication, allowed);
    emit marketingCommunicationAllowedChanged();
}

void Settings::setCurrentLanguage(const QString &language)
{
    VAXON_TRACE_SCOPE();
    if (language == m_currentLanguage)
        return;
    qDebug() << "Settings::setCurrentLanguage changing from" << m_currentLanguage << "to" << language;
    m_currentLanguage = language;
    PersistentAppStateStorage::instance()->saveVariant(Constants::StoreKeys::Language, language);
    emit currentLanguageChanged();
}

void Settings::setLanguageOnboardingCompleted(bool completed)
{
    VAXON_TRACE_SCOPE();
    if (completed == m_languageOnboardingCompleted)
        return;
    m_languageOnboardingCompleted = completed;
    PersistentAppStateStorage::instance()->saveVariant(Constants::StoreKeys::LanguageOnboardingCompleted, completed);
    emit languageOnboardingCompletedChanged();
}

bool Settings::isAcceptableServiceUrl(const QString &text, QString *reason)
{
    // Writes the reason only when the caller asked for one, and always returns false, so each
    // check can return through it directly.
    auto refuse = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return false;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refuse("not an address with a host");
    if (!url.userInfo().isEmpty())
        return refuse("credentials do not belong in a service address");
    if (url.hasQuery() || url.hasFragment() || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return refuse("a service address has no path, query or fragment");
    // The scheme is compared in lower case.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return true;
    return refuse("only https is allowed, except for a loopback host");
}

QString Settings::serviceBaseUrl(const char *environmentVariable, const QString &builtInDefault)
{
    // Trimming makes a variable that holds only spaces count as unset.
    const QString configured = qEnvironmentVariable(environmentVariable).trimmed();
    if (configured.isEmpty())
        return builtInDefault;
    QString reason;
    if (!isAcceptableServiceUrl(configured, &reason)) {
        // Never log credentials that someone put into the address, nor a
        // query or fragment, where access keys are usually passed.
        const QString shown =
            QUrl(configured).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        SPDLOG_ERROR("Refusing service address {}={}: {}; using {}", environmentVariable, shown, reason,
                     builtInDefault);
        return builtInDefault;
    }
    const QUrl url(configured, QUrl::StrictMode);
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath).toString(QUrl::FullyEncoded);
}
