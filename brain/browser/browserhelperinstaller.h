#pragma once

#include <QJsonObject>
#include <QObject>

#include <memory>

class BrowserSettings;

// Registers the browser helper as a native-messaging host with each supported
// browser. On this platform a browser's registration is the host manifest in
// the browser's own native-messaging folder: a browser counts as enabled
// exactly while that file exists.
class BrowserHelperInstaller : public QObject
{
    Q_OBJECT
public:
    BrowserHelperInstaller(std::shared_ptr<BrowserSettings> settings, QObject *parent = nullptr);

    QString browserName(int browser) const;
    bool isBrowserEnabled(int browser) const;
    void setBrowserEnabled(int browser, bool enable);

    // The folder in which the browser looks for native-messaging hosts (the
    // custom browser's location setting, unchanged, for the custom browser);
    // empty for an unknown browser.
    QString registryLocation(int browser) const;
    QString nativeMessageFilePath(int browser) const;
    QJsonObject nativeMessageManifest(int browser) const;
    bool createNativeMessageFile(int browser);

private:
    std::shared_ptr<BrowserSettings> m_settings;
};
