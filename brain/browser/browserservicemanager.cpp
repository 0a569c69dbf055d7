/*
 * Joins the browser service to per-connection dispatchers. Each admitted connection gets a new
 * dispatcher keyed by its socket, and its replies and broadcasts reach the service through queued
 * connections. Incoming messages go to the dispatcher of their socket. When a connection closes,
 * its dispatcher is unmapped, told to close, announced as disconnected and deleted later.
 * instance() returns the most recently constructed manager.
 */
#include "browser/browserservicemanager.h"

#include "browser/browsermessagedispatcher.h"
#include "browser/browserservice.h"
#include "logging.h"

#include <QLocalSocket>

#include <exception>

namespace {
BrowserServiceManager *s_instance = nullptr;
}

BrowserServiceManager::BrowserServiceManager(std::shared_ptr<BrowserSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_service(new BrowserService(this))
{
    s_instance = this;
    connect(m_service, &BrowserService::messageReceived, this, &BrowserServiceManager::route);
    connect(m_service, &BrowserService::connectionClosed, this, &BrowserServiceManager::closed);
    connect(m_service, &BrowserService::connectionCreated, this, &BrowserServiceManager::socketConnected);
}

BrowserServiceManager::~BrowserServiceManager()
{
    // Only the manager that is still registered clears the pointer, so destroying an older one
    // leaves a newer one reachable.
    if (s_instance == this)
        s_instance = nullptr;
}

BrowserServiceManager *BrowserServiceManager::instance()
{
    return s_instance;
}

BrowserMessageDispatcher *BrowserServiceManager::dispatcherOf(QLocalSocket *connection) const
{
    const auto found = m_dispatchers.find(connection);
    return found == m_dispatchers.end() ? nullptr : found->second;
}

void BrowserServiceManager::start()
{
    m_service->start();
}

void BrowserServiceManager::stop()
{
    m_service->stop();
}

void BrowserServiceManager::socketConnected(QLocalSocket *connection)
{
    auto *dispatcher = new BrowserMessageDispatcher(connection, this);
    m_dispatchers[connection] = dispatcher;
    // Queued, so replies are written on a later event-loop pass; by then sendData checks again
    // that the socket still exists.
    connect(dispatcher, &BrowserMessageDispatcher::_p_replyMessage, m_service, &BrowserService::sendData,
            Qt::QueuedConnection);
    connect(dispatcher, &BrowserMessageDispatcher::_p_replyJson, m_service, &BrowserService::sendMessage,
            Qt::QueuedConnection);
    connect(dispatcher, &BrowserMessageDispatcher::_p_broadcastMessage, m_service,
            &BrowserService::broadcastMessage, Qt::QueuedConnection);
    try {
        emit serviceObjectConnected(dispatcher);
    } catch (const std::exception &e) {
        SPDLOG_CRITICAL("Exception on connection ? {}", e.what());
        connection->close();
    }
}

void BrowserServiceManager::route(QLocalSocket *connection, const QJsonObject &message)
{
    // A message from a socket without a dispatcher is dropped.
    if (BrowserMessageDispatcher *dispatcher = dispatcherOf(connection))
        dispatcher->handleMessage(message);
}

void BrowserServiceManager::closed(QLocalSocket *connection)
{
    const auto found = m_dispatchers.find(connection);
    if (found == m_dispatchers.end())
        return;
    BrowserMessageDispatcher *dispatcher = found->second;
    // Erased first, so route no longer finds the dispatcher while it closes and while the signal's
    // receivers run.
    m_dispatchers.erase(found);
    dispatcher->closeClient();
    emit serviceObjectDisconnected(dispatcher);
    dispatcher->deleteLater();
}
