#pragma once

// Owns the browser channel and gives every connection of the proxy program
// its own message dispatcher. Features learn of new and closing connections
// through its signals and register their actions on the dispatchers.

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>

#include <map>
#include <memory>

class BrowserMessageDispatcher;
class BrowserService;
class BrowserSettings;

class BrowserServiceManager : public QObject
{
    Q_OBJECT
public:
    BrowserServiceManager(std::shared_ptr<BrowserSettings> settings, QObject *parent = nullptr);
    ~BrowserServiceManager() override;

    // The process's manager; null before it is made and after it is gone.
    static BrowserServiceManager *instance();

    BrowserService *service() const { return m_service; }
    BrowserMessageDispatcher *dispatcherOf(QLocalSocket *connection) const;

signals:
    void serviceObjectConnected(BrowserMessageDispatcher *dispatcher);
    void serviceObjectDisconnected(BrowserMessageDispatcher *dispatcher);

public slots:
    void start();
    void stop();
    void socketConnected(QLocalSocket *connection);

private:
    void route(QLocalSocket *connection, const QJsonObject &message);
    void closed(QLocalSocket *connection);

    std::shared_ptr<BrowserSettings> m_settings;
    BrowserService *m_service = nullptr;
    std::map<QLocalSocket *, BrowserMessageDispatcher *> m_dispatchers;
};
