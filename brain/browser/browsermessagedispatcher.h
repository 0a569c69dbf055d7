#pragma once

// One connection's side of the browser protocol: takes its messages one at a
// time, answers "init" itself, hands every other action to the handler
// registered under its name, and sends the handler's answer back with the
// request's client identifier. Messages that arrive while one is in progress
// wait in arrival order, at most MaxPending of them; more are refused.

#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>


class BrowserMessageDispatcher : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &action, const QJsonObject &message)>;
    static constexpr int MaxPending = 8;

    BrowserMessageDispatcher(QLocalSocket *connection, QObject *parent = nullptr);

    QLocalSocket *connection() const { return m_connection; }
    bool isBusy() const { return m_inProgress.has_value(); }
    int pendingCount() const { return int(m_pending.size()); }

    void registerHandler(const QString &action, Handler handler);
    void handleMessage(const QJsonObject &message);
    void replyMessage(QJsonObject reply);
    void replyError(const QString &text);
    void closeClient();

signals:
    void clientDisconnected();
    void _p_replyMessage(QLocalSocket *connection, QByteArray data);
    void _p_replyJson(QLocalSocket *connection, QJsonObject reply);
    void _p_broadcastMessage(QJsonObject message);

private slots:
    void _p_tryDispatchNext();

private:
    void dispatch(const QJsonObject &message);

    QLocalSocket *m_connection = nullptr;
    QList<QJsonObject> m_pending;
    std::optional<QJsonObject> m_inProgress;
    QString m_clientId;
    bool m_closed = false;
    std::map<QString, Handler> m_handlers;
};
