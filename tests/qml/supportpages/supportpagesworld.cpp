// The "supportpages" Quick Test area: the support tab and the support chat on
// the real main window (the main-window world of stand-ins for the core), and
// a probe for what QML cannot reach: the chat store and the state database,
// read and changed through the sqlite3 shell.
#include "../mainwindow/mainwindowfakes.h"
#include "persistentappstatestorage.h"
#include "qmltestsetup.h"
#include "supportchatcontroller.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QMutex>
#include <QPointer>

#include <utility>

namespace {

// Qt's messages (the pages' console lines among them) while a capture runs;
// each still goes on to the handler before it.
QMutex capturedMessagesLock;
QStringList capturedMessages;
QtMessageHandler handlerBeforeCapture = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&capturedMessagesLock);
        capturedMessages << message;
    }
    if (handlerBeforeCapture)
        handlerBeforeCapture(type, context, message);
}

class SupportPagesProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QString chatStorePath() const { return SupportChatController::storePath(); }
    Q_INVOKABLE QString stateDatabasePath() const
    {
        return PersistentAppStateStorage::instance()->database.databaseName();
    }

    // Runs one statement through the sqlite3 shell; its output, or "<failed>".
    Q_INVOKABLE QString sqlite3(const QString &path, const QString &statement) const
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {path, statement});
        if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
            return QStringLiteral("<failed> ") + QString::fromUtf8(shell.readAllStandardError());
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    // Keeps Qt's messages from now on until the capture stops; gives them.
    Q_INVOKABLE void startMessageCapture()
    {
        {
            QMutexLocker locker(&capturedMessagesLock);
            capturedMessages.clear();
        }
        handlerBeforeCapture = qInstallMessageHandler(captureMessage);
    }
    Q_INVOKABLE QStringList stopMessageCapture()
    {
        qInstallMessageHandler(handlerBeforeCapture);
        handlerBeforeCapture = nullptr;
        QMutexLocker locker(&capturedMessagesLock);
        return std::exchange(capturedMessages, {});
    }

    // Starts the next chat with no history.
    Q_INVOKABLE bool removeChatStore() const
    {
        QDir(chatStorePath()).removeRecursively();
        QFile::remove(chatStorePath());
        return !QFileInfo::exists(chatStorePath());
    }

    // A folder where the store's file should be: SQLite cannot open it.
    Q_INVOKABLE bool makeChatStoreUnopenable() const
    {
        removeChatStore();
        return QDir().mkpath(chatStorePath());
    }

    // Holds back the timer events of the timers that `owner` makes from now
    // on, until releaseTimers(): a held timer stays active and fires on its
    // first tick after the release. The controller makes a timer in the same
    // call that a key press reaches it, and the key click goes on to process
    // events, so a slow run would let a 500 ms timer fire before the test
    // could stop it.
    Q_INVOKABLE void holdTimers(QObject *owner)
    {
        m_held = true;
        if (owner && owner != m_owner.data()) {
            m_owner = owner;
            owner->installEventFilter(this);
        }
    }
    Q_INVOKABLE void releaseTimers() { m_held = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner.data() && event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        else if (watched != m_owner.data() && event->type() == QEvent::Timer)
            return m_held;
        return false;
    }

private:
    QPointer<QObject> m_owner;
    bool m_held = false;
};

void setUpSupportPages(QQmlEngine *engine)
{
    const QString arguments = QCoreApplication::arguments().join(QLatin1Char(' '));
    if (!arguments.contains(QLatin1String("/supportpages")))
        return;
    vaxon::test::setUpMainWindowWorld(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("supportProbe"), new SupportPagesProbe(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpSupportPages);

#include "supportpagesworld.moc"
