#pragma once

#include <QObject>
#include <QProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application-wide settings: the user's language and consents (kept in
// the persistent store), layout and timing constants, platform flags for the
// pages and the base addresses of the web services. One object per process,
// also the QML singleton "Settings" and the root-context property "settings".
class Settings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    Q_PROPERTY(int internetConnectTimeout READ internetConnectTimeout CONSTANT)
    Q_PROPERTY(bool isAndroid READ isAndroid CONSTANT)
    Q_PROPERTY(bool isAndroidLegacyBluetooth READ isAndroidLegacyBluetooth CONSTANT)
    Q_PROPERTY(bool isIOS READ isIOS CONSTANT)
    Q_PROPERTY(bool isMacOS READ isMacOS CONSTANT)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    Q_PROPERTY(int gutterSize READ gutterSize CONSTANT)
    Q_PROPERTY(int androidSdkVersion READ androidSdkVersion CONSTANT)
    Q_PROPERTY(QString serverEndpoint READ serverEndpoint CONSTANT)
    Q_PROPERTY(QString makerWebSite READ makerWebSite CONSTANT FINAL)
    Q_PROPERTY(int keepAliveInterval READ keepAliveInterval WRITE setKeepAliveInterval)
    Q_PROPERTY(bool isDesktopApp READ isDesktopApp CONSTANT FINAL)
    Q_PROPERTY(bool marketingCommunicationAllowed READ marketingCommunicationAllowed WRITE
                   setMarketingCommunicationAllowed NOTIFY marketingCommunicationAllowedChanged FINAL)
    Q_PROPERTY(bool useDevPopsEndpoint READ useDevPopsEndpoint WRITE setUseDevPopsEndpoint NOTIFY
                   useDevPopsEndpointChanged FINAL)
    Q_PROPERTY(int ringDiscoveryTimeout READ ringDiscoveryTimeout CONSTANT FINAL)
    Q_PROPERTY(int bottomSpacing READ bottomSpacing WRITE setBottomSpacing BINDABLE bindableBottomSpacing)
    Q_PROPERTY(int topSpacing READ topSpacing WRITE setTopSpacing BINDABLE bindableTopSpacing)
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY currentLanguageChanged)
    Q_PROPERTY(bool languageOnboardingCompleted READ languageOnboardingCompleted WRITE
                   setLanguageOnboardingCompleted NOTIFY languageOnboardingCompletedChanged)

public:
    // The process-wide object, created on first use.
    static Settings *instance();
    // QML singleton factory: the same object, never owned by an engine.
    static Settings *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // Creates the writable data and cache folders; called once at start-up.
    static void init();

    QString version() const;
    int internetConnectTimeout() const { return 3000; }
    bool isAndroid() const { return false; }
    bool isAndroidLegacyBluetooth() const { return false; }
    bool isIOS() const { return false; }
    bool isMacOS() const { return false; }
    bool isWindows() const { return true; }
    int gutterSize() const { return 20; }
    int androidSdkVersion() const { return -1; }
    // Base address of the firmware release service: scheme and host, no path.
    QString serverEndpoint() const;
    // Base address of the maker's web site (scheme and host, no path): the
    // pages add "/integrations" or "/support".
    QString makerWebSite() const;
    int keepAliveInterval() const;
    void setKeepAliveInterval(int milliseconds);
    bool isDesktopApp() const { return true; }
    bool marketingCommunicationAllowed() const { return m_marketingCommunicationAllowed; }
    void setMarketingCommunicationAllowed(bool allowed);
    // There is no second protected-operations address: always false.
    bool useDevPopsEndpoint() const { return false; }
    void setUseDevPopsEndpoint(bool) {}
    int ringDiscoveryTimeout() const { return 30000; }
    int bottomSpacing() const { return m_bottomSpacing; }
    void setBottomSpacing(int spacing) { m_bottomSpacing = spacing; }
    QBindable<int> bindableBottomSpacing() { return &m_bottomSpacing; }
    int topSpacing() const { return m_topSpacing; }
    void setTopSpacing(int spacing) { m_topSpacing = spacing; }
    QBindable<int> bindableTopSpacing() { return &m_topSpacing; }
    QString currentLanguage() const { return m_currentLanguage; }
    void setCurrentLanguage(const QString &language);
    bool languageOnboardingCompleted() const { return m_languageOnboardingCompleted; }
    void setLanguageOnboardingCompleted(bool completed);

    // Base address of the protected-operations service, ending in "/api/pops/v1".
    static QString popsEndpoint();
    // Path prefix of the release service's interface, used with serverEndpoint.
    static QString serverApiPath();

    // The user-interface language for a first start on a system locale:
    // "fr_CA" for any French locale, "en" otherwise.
    static QString defaultLanguageFor(const QString &systemLocaleName);

    // The base address of a web service: the value of the environment
    // variable when it names a usable one, else the built-in default. A usable
    // address is https, or http on a loopback host (the local test services),
    // with a host, an optional port and nothing else: no credentials, path,
    // query or fragment. A refused value is logged and the default is used.
    static QString serviceBaseUrl(const char *environmentVariable, const QString &builtInDefault);
    // Whether a configured service address is usable (see serviceBaseUrl);
    // on refusal, reason says why.
    static bool isAcceptableServiceUrl(const QString &text, QString *reason = nullptr);

    // Environment variables that point the web clients at other hosts.
    static constexpr const char *ReleaseServiceVariable = "VAXON_RELEASE_SERVICE_URL";
    static constexpr const char *PopsServiceVariable = "VAXON_POPS_SERVICE_URL";
    static constexpr const char *MakerWebSiteVariable = "VAXON_WEBSITE_URL";

signals:
    void currentLanguageChanged();
    void marketingCommunicationAllowedChanged();
    void useDevPopsEndpointChanged();
    void languageOnboardingCompletedChanged();

private:
    Settings();

    QString m_currentLanguage;
    bool m_marketingCommunicationAllowed = true;
    bool m_languageOnboardingCompleted = false;
    QProperty<int> m_bottomSpacing{16};
    QProperty<int> m_topSpacing{0};
};
