/*
 * Holds the browser-integration settings as Qt properties and keeps them in a persistent store
 * shared by pointer. The location can be written through the property system. The type property
 * has no WRITE, so it changes only through a direct call to setCustomBrowserType.
 */
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class PersistentAppStateInterface;

// The user's settings of the browser integration: where a custom browser
// looks for native-messaging hosts, and which kind of browser it is.
class BrowserSettings : public QObject, public std::enable_shared_from_this<BrowserSettings>
{
    Q_OBJECT
    Q_PROPERTY(QString customBrowserLocation READ customBrowserLocation WRITE setCustomBrowserLocation NOTIFY
                   customBrowserLocationChanged)
    Q_PROPERTY(SupportedBrowsers customBrowserType READ customBrowserType NOTIFY customBrowserTypeChanged)
public:
    // Kept in the store as plain integers. FIRST_SUPPORTED shares its value with BRAVE, and
    // MAX_SUPPORTED is one past the last value; the two bound the check made when the stored type
    // is loaded.
    enum SupportedBrowsers {
        FIRST_SUPPORTED = 0,
        BRAVE = 0,
        CHROME = 1,
        CHROMIUM = 2,
        EDGE = 3,
        FIREFOX = 4,
        TOR_BROWSER = 5,
        VIVALDI = 6,
        CUSTOM = 7,
        MAX_SUPPORTED = 8,
    };
    Q_ENUM(SupportedBrowsers)

    explicit BrowserSettings(std::shared_ptr<PersistentAppStateInterface> store);

    QString customBrowserLocation() const { return m_customBrowserLocation; }
    void setCustomBrowserLocation(const QString &location);
    SupportedBrowsers customBrowserType() const { return m_customBrowserType; }
    void setCustomBrowserType(int type);

signals:
    void customBrowserLocationChanged();
    void customBrowserTypeChanged();

private:
    std::shared_ptr<PersistentAppStateInterface> m_store;
    QString m_customBrowserLocation;
    // Stays CUSTOM unless the constructor reads a stored type within range.
    SupportedBrowsers m_customBrowserType = CUSTOM;
};
