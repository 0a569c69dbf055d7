#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QProperty>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QSqlError;

// The stored messages of the support chat, oldest first. Rows that share a
// second (sent_at is in whole seconds) keep the order in which they were
// added, by their id.
class SupportChatModel : public QSqlTableModel
{
public:
    enum Role {
        MessageIdRole = Qt::UserRole, // 256: column 0, id
        SentAtRole,                   // 257: column 1, sent_at
        MessageRole,                  // 258: column 2, contents
        MessageTypeRole,              // 259: column 3, message_type
    };

    SupportChatModel(QObject *parent, const QSqlDatabase &database);
    ~SupportChatModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QString orderByClause() const override;
};

// The support chat: every message is kept in a small SQLite store of its own
// ("supportchat.db" in the application's data folder); the assistant's side
// is canned (a welcome line on activation and one fixed reply per message).
// When the store cannot be opened the controller lives on without it:
// `storeAvailable` is false and nothing can be sent. A store that reads but
// cannot be written shows its history and takes no message.
class SupportChatController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractTableModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(bool busyTyping READ busyTyping BINDABLE bindableBusyTyping)
    Q_PROPERTY(bool storeAvailable READ storeAvailable CONSTANT FINAL)

public:
    enum MessageType {
        MsgFromUser = 0,
        MsgToUser = 1,
        MsgWelcome = 2,
    };
    Q_ENUM(MessageType)

    // The stem of the connection names; each controller numbers its own.
    static constexpr const char *ConnectionName = "SupportChatDb";
    static constexpr const char *FileName = "supportchat.db";
    static constexpr int KeptMessages = 32;
    static constexpr int ReplyDelayMs = 500;
    static constexpr int WelcomeDelayMs = 100;

    explicit SupportChatController(QObject *parent = nullptr);
    ~SupportChatController() override;

    QAbstractTableModel *model() const;
    bool busyTyping() const { return m_busyTyping.value(); }
    QBindable<bool> bindableBusyTyping() { return &m_busyTyping; }
    bool storeAvailable() const { return m_storeAvailable; }

    static QString storePath();

public slots:
    // Stores a user message and schedules the canned reply. True once the
    // message is stored; false for an empty text or a refused insert, so the
    // page keeps what the user typed.
    bool sendMessage(const QString &message);
    void chatActivated();

signals:
    void messageAdded();

private:
    bool openStore(const QString &path);
    void addResponse(const QString &text, MessageType type);
    bool addRow(const QString &text, MessageType type, const char *function);
    // The store's file was found damaged: it is set aside and the chat goes
    // on in a fresh one (the model follows it). False when none can be made.
    bool replaceDamagedStore(const QSqlError &error);
    bool followFreshStore(QSqlDatabase &database);
    void addWelcomeUnlessNewestIsWelcome();
    void startSingleShot(const char *name, int interval, void (SupportChatController::*slot)());
    void deliverReply();

    QString m_path;
    QSqlDatabase m_database;
    SupportChatModel *m_model = nullptr;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SupportChatController, bool, m_busyTyping, false)
    bool m_storeAvailable = false;
    // The store reads but refuses writes: the history is shown, and no
    // message is taken (the first refusal is logged) until the file takes
    // writes again.
    bool m_readOnly = false;
    bool m_readOnlyLogged = false;
};
