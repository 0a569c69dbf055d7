#include "supportchatcontroller.h"

#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString TableName = QStringLiteral("support_chats");

bool makeTable(QSqlDatabase &database)
{
    if (database.tables().contains(TableName))
        return true;
    QSqlQuery create(database);
    if (!create.exec(QStringLiteral("CREATE TABLE \"support_chats\" ("
                                    "\"id\" INTEGER, "
                                    "\"sent_at\" INTEGER, "
                                    "\"contents\" TEXT, "
                                    "\"message_type\" INTEGER, "
                                    "PRIMARY KEY(\"id\" AUTOINCREMENT))"))) {
        SPDLOG_ERROR("Support chat store {} cannot hold its table - {}", database.databaseName(),
                     create.lastError().text());
        return false;
    }
    SPDLOG_INFO("Created log database");
    return true;
}

} // namespace

SupportChatModel::SupportChatModel(QObject *parent, const QSqlDatabase &database)
    : QSqlTableModel(parent, database)
{
}

SupportChatModel::~SupportChatModel() = default;

QVariant SupportChatModel::data(const QModelIndex &index, int role) const
{
    if (role < Qt::UserRole)
        return QSqlTableModel::data(index, role);
    if (role > MessageTypeRole)
        return {};
    return record(index.row()).value(role - Qt::UserRole);
}

QHash<int, QByteArray> SupportChatModel::roleNames() const
{
    return {
        {MessageIdRole, "message_id"},
        {SentAtRole, "sent_at"},
        {MessageRole, "message"},
        {MessageTypeRole, "message_type"},
    };
}

QString SupportChatModel::orderByClause() const
{
    // sent_at holds whole seconds: a reply and its question often share one,
    // and only the id tells which came first.
    return QStringLiteral("ORDER BY sent_at ASC, id ASC");
}

SupportChatController::SupportChatController(QObject *parent)
    : QObject(parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder may not exist yet on a first start; SQLite does not create it.
    QDir().mkpath(folder);
    m_storeAvailable = openStore(folder + QDir::separator() + QLatin1String(FileName));
    if (!m_storeAvailable) {
        // A model over no table: the page shows its error view and no rows.
        m_model = new SupportChatModel(this, QSqlDatabase());
    }
}

SupportChatController::~SupportChatController()
{
    // The connection goes with its last user: the model first.
    delete m_model;
    m_model = nullptr;
    const QString name = m_database.connectionName();
    m_database = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

QString SupportChatController::storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator()
           + QLatin1String(FileName);
}

bool SupportChatController::openStore(const QString &path)
{
    // A damaged file is set aside and made anew. One that cannot be used
    // leaves the page without a store: it says so instead of keeping a chat
    // that would be gone at the next start. Each controller has a connection
    // of its own: another chat page alive at the same time must not take this
    // one's connection away.
    static int made = 0;
    const QString connection = QStringLiteral("%1-%2").arg(QLatin1String(ConnectionName)).arg(++made);
    m_path = path;
    const SqliteStoreFile::Opened opened = SqliteStoreFile::open(connection, path);
    m_database = opened.database;
    if (opened.inMemory || !m_database.isOpen()) {
        SPDLOG_CRITICAL("Could not open log DB {} - {}", path, opened.problem ? opened.problem->detail() : QString());
        m_database.close();
        return false;
    }

    m_readOnly = opened.readOnly;
    if (!makeTable(m_database)) {
        // Without its table the store can keep nothing: the page shows
        // its error view instead of a chat that never sends.
        return false;
    }

    // Keep the newest messages; ties in sent_at go by id like the model's order.
    QSqlQuery prune(m_database);
    if (!m_readOnly && !prune.exec(QStringLiteral("DELETE FROM support_chats WHERE id IN (SELECT id FROM support_chats "
                                   "ORDER BY sent_at DESC, id DESC LIMIT -1 OFFSET %1)")
                        .arg(KeptMessages)))
        SPDLOG_ERROR("Failed to clear last logs - {}", prune.lastError().text());

    m_model = new SupportChatModel(this, m_database);
    m_model->setTable(TableName);
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_model->setSort(1, Qt::AscendingOrder);
    m_model->select();
    return true;
}

QAbstractTableModel *SupportChatController::model() const
{
    return m_model;
}

bool SupportChatController::addRow(const QString &text, MessageType type, const char *function)
{
    if (!m_storeAvailable) {
        SPDLOG_CRITICAL("Could not update DB ? {} ({})", "the chat store is not open", function);
        return false;
    }
    // A store that refused writes when the page opened it may take them now.
    if (m_readOnly && SqliteStoreFile::reopenForWriting(m_database, m_path) && followFreshStore(m_database))
        m_readOnly = false;
    if (m_readOnly) {
        if (!m_readOnlyLogged)
            SPDLOG_ERROR("Support chat store {} cannot be written: messages are not kept ({})", m_path, function);
        m_readOnlyLogged = true;
        return false;
    }
    // Another chat page's connection may have set the file aside: this one
    // follows the fresh file before it writes.
    if (SqliteStoreFile::followReplacement(m_database, m_path) && !followFreshStore(m_database))
        return false;
    QSqlRecord record = m_model->record();
    record.setGenerated(0, false);
    record.setValue(1, QDateTime::currentSecsSinceEpoch());
    record.setValue(2, text);
    record.setValue(3, int(type));
    if (!m_model->insertRecord(0, record)) {
        SPDLOG_CRITICAL("Could not update DB ? {} ({})", m_database.lastError().text(), function);
        return false;
    }
    if (!m_model->submitAll()) {
        // The row never reached the file: drop it from the model too, so the
        // list shows only what is stored.
        const QSqlError error = m_model->lastError();
        SPDLOG_CRITICAL("Could not update DB ? {} ({})", error.text(), function);
        m_model->revertAll();
        // A damaged file is set aside and the message goes into a fresh one.
        if (!SqliteStoreFile::isDamage(error) || !replaceDamagedStore(error))
            return false;
        if (!m_model->insertRecord(0, record) || !m_model->submitAll()) {
            SPDLOG_CRITICAL("Could not update DB ? {} ({})", m_model->lastError().text(), function);
            m_model->revertAll();
            return false;
        }
    }
    emit messageAdded();
    return true;
}

bool SupportChatController::replaceDamagedStore(const QSqlError &error)
{
    // The model shares the connection, which is opened again on the fresh file.
    const SqliteStoreFile::Opened opened = SqliteStoreFile::reopenDamaged(m_database, m_path, error.text());
    m_database = opened.database;
    return m_database.isOpen() && followFreshStore(m_database);
}

bool SupportChatController::followFreshStore(QSqlDatabase &database)
{
    if (!makeTable(database))
        return false;
    m_model->setTable(TableName);
    m_model->select();
    return true;
}

bool SupportChatController::sendMessage(const QString &message)
{
    if (message.isEmpty())
        return false;
    if (!addRow(message, MsgFromUser, "SupportChatController::sendMessage"))
        return false;
    m_busyTyping = true;
    emit messageAdded();
    startSingleShot("replyTimer", ReplyDelayMs, &SupportChatController::deliverReply);
    return true;
}

void SupportChatController::deliverReply()
{
    m_busyTyping = false;
    addResponse(tr("Sorry. This function is not yet available"), MsgToUser);
}

void SupportChatController::chatActivated()
{
    startSingleShot("welcomeTimer", WelcomeDelayMs, &SupportChatController::addWelcomeUnlessNewestIsWelcome);
}

void SupportChatController::addWelcomeUnlessNewestIsWelcome()
{
    if (!m_storeAvailable)
        return;
    // The store's newest row, not the model's last: the model fetches its
    // rows in batches and may not hold the newest yet.
    QSqlQuery newest;
    if (SqliteStoreFile::run(m_database, m_path, newest,
                             QStringLiteral("SELECT message_type FROM support_chats ORDER BY sent_at DESC, id DESC LIMIT 1"),
                             {}, [this](QSqlDatabase &database) { followFreshStore(database); })
        && newest.next() && newest.value(0).toInt() == MsgWelcome)
        return;
    addResponse(tr("Hey! How can I help you?"), MsgWelcome);
}

void SupportChatController::addResponse(const QString &text, MessageType type)
{
    addRow(text, type, "SupportChatController::addResponse");
}

void SupportChatController::startSingleShot(const char *name, int interval, void (SupportChatController::*slot)())
{
    // A timer object of our own (not a bare single shot) so that it dies with
    // the controller and can be found by name.
    auto *timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setSingleShot(true);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, timer, slot] {
        timer->deleteLater();
        (this->*slot)();
    });
    timer->start();
}
