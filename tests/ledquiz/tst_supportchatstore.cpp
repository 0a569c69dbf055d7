/*
 * Tests the support chat controller against its sqlite store, reading the store file through the
 * external sqlite3 shell and comparing it with what the controller's model shows. Before each
 * test, init points XDG_DATA_HOME at a fresh temporary folder, so every test starts with no store
 * file, and it captures the log anew. The tests drive the controller through sendMessage and
 * chatActivated. They find its single-shot timers by object name ("replyTimer", "welcomeTimer")
 * and wait on them with QTRY macros. The two history tests instead share a folder named by an
 * environment variable across two separate runs.
 */
#include "supportchatcontroller.h"

#include "../fido/testlog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Runs the sqlite3 shell on the store; its output without the final newline.
QString sqlite3(const QString &path, const QString &statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, statement});
    // A timeout of 30 s or a non-zero exit yields a marker string instead of output, so the
    // QCOMPARE that follows fails and shows it rather than comparing empty text.
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0) {
        qWarning().noquote() << "sqlite3 failed:" << shell.readAllStandardError();
        return QStringLiteral("<sqlite3 failed>");
    }
    // In the shell's default list mode, rows come one per line with columns split by '|'.
    // trimmed() also strips outer spaces, which is why the stored-contents check wraps the column
    // in quote().
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Reads column 0 of each row the model currently holds. rowCount counts only fetched rows, not
// every stored row.
QStringList rowsOf(QAbstractItemModel *model, int role)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->data(model->index(row, 0), role).toString();
    return values;
}

// storePath is read after this call, so the store follows the folder set here.
void pointDataHomeAt(const QString &folder)
{
    qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
}

} // namespace

// The chat store: its file as the sqlite3 shell reads it, the canned replies,
// the welcome rule, the cut to the newest 32 rows, and what happens when the
// store cannot be opened or written.
class TestSupportChatStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These names shape the data path. unopenableStoreLeavesAControllerWithoutStore blocks it
        // with a file named after the organization.
        QCoreApplication::setOrganizationName(QStringLiteral("VaxonTest"));
        QCoreApplication::setApplicationName(QStringLiteral("SupportChatStore"));
    }

    void init()
    {
        // loggedLines reads lines of the form "level text", e.g. "info Created log database".
        m_log = captureDefaultLogger();
        // Replacing the pointer deletes the previous test's folder, so firstOpeningCreatesTheTable
        // can expect no store file.
        m_home = std::make_unique<QTemporaryDir>();
        pointDataHomeAt(m_home->path());
    }

    void firstOpeningCreatesTheTable()
    {
        QVERIFY(!QFile::exists(SupportChatController::storePath()));
        SupportChatController controller;
        QVERIFY(controller.storeAvailable());
        QVERIFY(loggedLines(*m_log).contains(QStringLiteral("info Created log database")));
        const QString path = SupportChatController::storePath();
        // table_info columns are cid|name|type|notnull|default|pk, so only id has pk 1.
        QCOMPARE(sqlite3(path, QStringLiteral("PRAGMA table_info(support_chats);")),
                 QStringLiteral("0|id|INTEGER|0||1\n"
                                "1|sent_at|INTEGER|0||0\n"
                                "2|contents|TEXT|0||0\n"
                                "3|message_type|INTEGER|0||0"));
        QVERIFY(sqlite3(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='support_chats';"))
                    .contains(QStringLiteral("AUTOINCREMENT")));
        // Four roles in all. 258 and 259 are the ones the tests read as message text and type.
        QCOMPARE(controller.model()->roleNames().values().size(), 4);
        QCOMPARE(controller.model()->roleNames().value(258), QByteArray("message"));
        QCOMPARE(controller.model()->roleNames().value(259), QByteArray("message_type"));
    }

    void messageIsStoredAndAnswered()
    {
        SupportChatController controller;
        QSignalSpy added(&controller, &SupportChatController::messageAdded);

        // An empty string is refused without any signal. The whitespace-only message below is
        // accepted, so only emptiness is refused.
        QVERIFY(!controller.sendMessage(QString()));
        QCOMPARE(added.count(), 0);
        QVERIFY(!controller.busyTyping());

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(controller.sendMessage(QStringLiteral("   ")));
        // Sending emits messageAdded twice at once, yet the model holds only the sent row until
        // the reply timer fires.
        QCOMPARE(added.count(), 2);
        QVERIFY(controller.busyTyping());
        auto *timer = controller.findChild<QTimer *>(QStringLiteral("replyTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), SupportChatController::ReplyDelayMs);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(rowsOf(controller.model(), 258), QStringList{QStringLiteral("   ")});

        // The default QTRY timeout must outlast ReplyDelayMs for the reply to arrive here.
        QTRY_VERIFY(!controller.busyTyping());
        QCOMPARE(added.count(), 3);
        QCOMPARE(rowsOf(controller.model(), 258),
                 (QStringList{QStringLiteral("   "), QStringLiteral("Sorry. This function is not yet available")}));
        // Type 0 is the user's message and 1 the canned reply. The welcome tests add type 2.
        QCOMPARE(rowsOf(controller.model(), 259), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));

        const QString stored = sqlite3(SupportChatController::storePath(),
                                       QStringLiteral("SELECT id, quote(contents), message_type FROM support_chats ORDER BY id;"));
        // A new store numbers rows from 1, in the order sent and then answered.
        QCOMPARE(stored, QStringLiteral("1|'   '|0\n2|'Sorry. This function is not yet available'|1"));
        const qint64 sentAt = sqlite3(SupportChatController::storePath(),
                                      QStringLiteral("SELECT sent_at FROM support_chats WHERE id=1;"))
                                  .toLongLong();
        // sent_at holds whole seconds since the epoch, taken between before and now.
        QVERIFY(sentAt >= before && sentAt <= QDateTime::currentSecsSinceEpoch());
    }

    void twoQuickMessagesGetTwoReplies()
    {
        SupportChatController controller;
        QVERIFY(controller.sendMessage(QStringLiteral("one")));
        QVERIFY(controller.sendMessage(QStringLiteral("two")));
        // Each send makes its own reply timer, so two replies are pending at once and busyTyping
        // stays set until both have come.
        QCOMPARE(controller.findChildren<QTimer *>(QStringLiteral("replyTimer")).size(), 2);
        QTRY_COMPARE(controller.model()->rowCount(), 4);
        QVERIFY(!controller.busyTyping());
        const QString reply = QStringLiteral("Sorry. This function is not yet available");
        QCOMPARE(rowsOf(controller.model(), 258), (QStringList{QStringLiteral("one"), QStringLiteral("two"), reply, reply}));
    }

    void welcomeOnlyWhenTheNewestRowIsNoWelcome()
    {
        SupportChatController controller;
        QSignalSpy added(&controller, &SupportChatController::messageAdded);
        controller.chatActivated();
        auto *timer = controller.findChild<QTimer *>(QStringLiteral("welcomeTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), SupportChatController::WelcomeDelayMs);
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(rowsOf(controller.model(), 258), QStringList{QStringLiteral("Hey! How can I help you?")});
        // The welcome is stored as type 2.
        QCOMPARE(rowsOf(controller.model(), 259), QStringList{QStringLiteral("2")});

        // Back to the page: the newest row is the welcome, nothing is added.
        controller.chatActivated();
        // Waits until no welcome timer is left, then lets pending events run, so a late welcome
        // would show in the row count.
        QTRY_VERIFY(!controller.findChild<QTimer *>(QStringLiteral("welcomeTimer")));
        QCoreApplication::processEvents();
        QCOMPARE(controller.model()->rowCount(), 1);

        QVERIFY(controller.sendMessage(QStringLiteral("help")));
        // The newest row is now the reply (type 1), so the next activation does add a welcome:
        // rows go from 3 to 4.
        QTRY_COMPARE(controller.model()->rowCount(), 3);
        controller.chatActivated();
        QTRY_COMPARE(controller.model()->rowCount(), 4);
        QCOMPARE(rowsOf(controller.model(), 259).last(), QStringLiteral("2"));
    }

    // The model fetches its rows 256 at a time: the welcome rule reads the
    // store's newest row, not the last row the model happens to hold.
    void welcomeRuleReadsTheNewestStoredRow()
    {
        SupportChatController controller;
        const QString path = SupportChatController::storePath();
        // Rows added while a controller lives are cut only at the next one.
        QStringList values;
        // Ids 1 to 279 are written straight into the file under the live controller. With the
        // welcome as id 280 the store holds more than one 256-row fetch.
        for (int id = 1; id <= 279; ++id)
            values << QStringLiteral("(%1, %2, 'm%1', 0)").arg(id).arg(1000 + id);
        sqlite3(path, QStringLiteral("INSERT INTO support_chats (id, sent_at, contents, message_type) VALUES %1;")
                          .arg(values.join(QLatin1Char(','))));
        QSignalSpy added(&controller, &SupportChatController::messageAdded);
        controller.chatActivated();
        QTRY_COMPARE(added.count(), 1);
        QVERIFY(controller.model()->rowCount() < 280); // the model holds the oldest rows only
        controller.chatActivated();
        QTRY_VERIFY(!controller.findChild<QTimer *>(QStringLiteral("welcomeTimer")));
        QCoreApplication::processEvents();
        QCOMPARE(added.count(), 1);
        // Exactly one welcome in the store proves the second activation saw stored row 280, not
        // the model's last fetched row.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*) FROM support_chats WHERE message_type = 2;")),
                 QStringLiteral("1"));
    }

    // Two chat pages alive at once (and one of them going) leave each other's
    // store connection alone.
    void twoLiveControllersKeepTheirOwnConnections()
    {
        // Both controllers write to one store file. Destroying the second must leave the first
        // able to insert.
        SupportChatController first;
        {
            SupportChatController second;
            QVERIFY(second.storeAvailable());
            QVERIFY(first.sendMessage(QStringLiteral("from the first")));
            QVERIFY(second.sendMessage(QStringLiteral("from the second")));
        }
        QVERIFY(first.sendMessage(QStringLiteral("again from the first")));
        QTRY_VERIFY(!first.busyTyping());
        // The three user rows appear in id order, across both controllers.
        QCOMPARE(sqlite3(SupportChatController::storePath(),
                         QStringLiteral("SELECT contents FROM support_chats WHERE message_type = 0 ORDER BY id;")),
                 QStringLiteral("from the first\nfrom the second\nagain from the first"));
        QCOMPARE(rowsOf(first.model(), 258).last(), QStringLiteral("Sorry. This function is not yet available"));
    }

    // sent_at counts whole seconds: rows of one second keep the order of their ids.
    void rowsOfOneSecondKeepTheirOrder()
    {
        {
            // Created and destroyed only so that the store and its table exist for the shell
            // insert.
            SupportChatController first;
        }
        const QString path = SupportChatController::storePath();
        // Inserted with ids out of their reading order within one second.
        sqlite3(path, QStringLiteral("INSERT INTO support_chats (id, sent_at, contents, message_type) VALUES "
                                     "(3, 100, 'c-welcome', 2), (1, 100, 'a-question', 0), (2, 100, 'b-reply', 1);"));
        // All three rows share sent_at 100, so the model's order falls to the ids: 1 a-question, 2
        // b-reply, 3 c-welcome.
        SupportChatController controller;
        QCOMPARE(rowsOf(controller.model(), 258),
                 (QStringList{QStringLiteral("a-question"), QStringLiteral("b-reply"), QStringLiteral("c-welcome")}));
        // The newest row (id 3) is a welcome: activation adds none.
        QSignalSpy added(&controller, &SupportChatController::messageAdded);
        controller.chatActivated();
        QTRY_VERIFY(!controller.findChild<QTimer *>(QStringLiteral("welcomeTimer")));
        QCoreApplication::processEvents();
        QCOMPARE(added.count(), 0);
    }

    void storeIsCutToTheNewest32AtTheNextController()
    {
        {
            SupportChatController first;
        }
        const QString path = SupportChatController::storePath();
        // 40 rows, four to a second, so the cut falls inside one second.
        QStringList values;
        // id / 4 is integer division: ids 1–3 get 1000, 8–11 get 1002, 40 gets 1010. The cut after
        // id 8 splits second 1002, so it must go by id and not by time.
        for (int id = 1; id <= 40; ++id)
            values << QStringLiteral("(%1, %2, 'm%1', 0)").arg(id).arg(1000 + id / 4);
        sqlite3(path, QStringLiteral("INSERT INTO support_chats (id, sent_at, contents, message_type) VALUES %1;")
                          .arg(values.join(QLatin1Char(','))));
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*) FROM support_chats;")), QStringLiteral("40"));

        {
            SupportChatController second;
            // 40 rows cut to the newest 32 leaves ids 9 to 40.
            QCOMPARE(second.model()->rowCount(), 32);
            QCOMPARE(rowsOf(second.model(), 256).first(), QStringLiteral("9"));
            // Rows added while a controller lives are not cut before the next one.
            QVERIFY(second.sendMessage(QStringLiteral("new")));
            // 32 + the new message + its reply = 34.
            QTRY_COMPARE(second.model()->rowCount(), 34);
        }
        // Destroying the controller cuts nothing, so ids 9 to 42 are all still stored.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*), min(id) FROM support_chats;")), QStringLiteral("34|9"));
        SupportChatController third;
        // The third controller cuts 34 to 32, dropping ids 9 and 10: ids 11 to 42 remain.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*), min(id), max(id) FROM support_chats;")),
                 QStringLiteral("32|11|42"));
    }

    void destroyedControllerStoresNoReply()
    {
        {
            SupportChatController controller;
            QVERIFY(controller.sendMessage(QStringLiteral("bye")));
        }
        // Waits 200 ms past the reply delay. Only "bye" is stored, because a destroyed controller
        // writes no late reply.
        QTest::qWait(SupportChatController::ReplyDelayMs + 200);
        QCOMPARE(sqlite3(SupportChatController::storePath(), QStringLiteral("SELECT contents FROM support_chats;")),
                 QStringLiteral("bye"));
    }

    // A data folder that cannot exist (a file stands in its place): no
    // exception, a critical record, no store, nothing sent.
    void unopenableStoreLeavesAControllerWithoutStore()
    {
        // A plain file takes the name of the organization folder, so the store's folder cannot be
        // made under it.
        QFile blocker(m_home->filePath(QStringLiteral("VaxonTest")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        std::unique_ptr<SupportChatController> controller;
        // Any exception during construction fails the test, instead of ending the run.
        try {
            controller = std::make_unique<SupportChatController>();
        } catch (...) {
            QFAIL("the controller threw");
        }
        QVERIFY(!controller->storeAvailable());
        QVERIFY(controller->model());
        QCOMPARE(controller->model()->rowCount(), 0);
        const QStringList lines = loggedLines(*m_log);
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &line) {
                                 // The critical line names the store file and, after " - ", a
                                 // reason.
                                 return line.startsWith(QStringLiteral("critical Could not open log DB "))
                                        && line.contains(QStringLiteral("supportchat.db - "));
                             }),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        QSignalSpy added(controller.get(), &SupportChatController::messageAdded);
        QVERIFY(!controller->sendMessage(QStringLiteral("hello")));
        controller->chatActivated();
        // Waits past the welcome delay so that a welcome, had one been scheduled, would have
        // fired.
        QTest::qWait(SupportChatController::WelcomeDelayMs + 100);
        QCOMPARE(added.count(), 0);
        QVERIFY(!controller->busyTyping());
    }

    void refusedInsertKeepsNothingAndSchedulesNoReply()
    {
        SupportChatController controller;
        // Dropping the table under the live controller makes its next insert fail.
        sqlite3(SupportChatController::storePath(), QStringLiteral("DROP TABLE support_chats;"));
        QSignalSpy added(&controller, &SupportChatController::messageAdded);
        QVERIFY(!controller.sendMessage(QStringLiteral("lost?")));
        QCOMPARE(added.count(), 0);
        QVERIFY(!controller.busyTyping());
        QVERIFY(!controller.findChild<QTimer *>(QStringLiteral("replyTimer")));
        QCOMPARE(controller.model()->rowCount(), 0);
        // Exactly one critical record for the one refused insert.
        QVERIFY(loggedLines(*m_log).filter(QStringLiteral("critical Could not update DB ? ")).size() == 1);
    }

    // Two runs of this program share one data folder (see CMakeLists): the
    // first writes a conversation, the second finds it.
    void historyWrite()
    {
        const QString shared = qEnvironmentVariable("VAXON_CHAT_SHARED_HOME");
        if (shared.isEmpty())
            QSKIP("run as the first of the two history runs");
        // Empties the shared folder so the first run always starts with no history.
        QDir(shared).removeRecursively();
        pointDataHomeAt(shared);
        SupportChatController controller;
        QVERIFY(controller.sendMessage(QStringLiteral("remember me")));
        // Waits for the reply too, so both rows are stored before this process ends.
        QTRY_COMPARE(controller.model()->rowCount(), 2);
    }

    void historyRead()
    {
        const QString shared = qEnvironmentVariable("VAXON_CHAT_SHARED_HOME");
        if (shared.isEmpty())
            QSKIP("run as the second of the two history runs");
        pointDataHomeAt(shared);
        SupportChatController controller;
        // The second process finds both rows left by the first, in their stored order.
        QCOMPARE(rowsOf(controller.model(), 258),
                 (QStringList{QStringLiteral("remember me"), QStringLiteral("Sorry. This function is not yet available")}));
    }

private:
    // Replaced by each init, so each test sees only its own log lines.
    std::shared_ptr<LogCapture> m_log;
    std::unique_ptr<QTemporaryDir> m_home;
};

// Provides a QCoreApplication event loop, which the reply and welcome timers need to fire.
QTEST_GUILESS_MAIN(TestSupportChatStore)

#include "tst_supportchatstore.moc"
