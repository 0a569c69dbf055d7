#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class BrowserSettings;

// Registers the native-messaging proxy program as a host with each supported
// browser. Each browser gets its own manifest ("<host>_<browser>.json") in the
// manifest folder; the registration itself is a copy of it under the one name
// browsers read ("<host>.json") in the browser's native-messaging folder (the
// "registry location"). A browser counts as enabled exactly while that copy
// exists. Firefox and Tor Browser share one folder, so one registration.
class BrowserHelperInstaller : public QObject
{
    Q_OBJECT
public:
    // Tells the user that a registration failed (a modal message box unless
    // replaced).
    using FailureNotifier = std::function<void(const QString &title, const QString &text)>;

    // Deployment settings: comma-separated extension identifiers that replace
    // the built-in ones (Chromium-family ids: 32 letters a-p).
    static constexpr const char *ChromiumExtensionsVariable = "VAXON_BROWSER_CHROMIUM_EXTENSIONS";
    static constexpr const char *FirefoxExtensionsVariable = "VAXON_BROWSER_FIREFOX_EXTENSIONS";

    BrowserHelperInstaller(std::shared_ptr<BrowserSettings> settings, QObject *parent = nullptr);

    void setFailureNotifier(FailureNotifier notifier) { m_notifier = std::move(notifier); }

    QString browserName(int browser) const;
    bool isBrowserEnabled(int browser) const;
    // False when the registration could not be written; the user has been told
    // and nothing of it is left.
    bool setBrowserEnabled(int browser, bool enable);

    // The folder in which the browser looks for native-messaging hosts (the
    // custom browser's location setting, unchanged, for the custom browser);
    // empty for an unknown browser.
    QString registryLocation(int browser) const;
    // The registration file in that folder.
    QString registrationFilePath(int browser) const;
    // The browser's own manifest in the manifest folder.
    QString nativeMessageFilePath(int browser) const;
    QJsonObject nativeMessageManifest(int browser) const;
    bool createNativeMessageFile(int browser);

    // The application folder when it holds "vaxon.ini", else the app's data folder.
    static QString manifestDirectory();
    static QStringList chromiumAllowedOrigins();
    static QStringList firefoxAllowedExtensions();

private:
    bool writeRegistration(int browser);
    bool registrationStillNeeded(int browser) const;

    std::shared_ptr<BrowserSettings> m_settings;
    FailureNotifier m_notifier;
};
