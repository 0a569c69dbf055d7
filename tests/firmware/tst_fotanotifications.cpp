// The update notifications' state table, on a recording notification manager:
// for each state and event, the state afterwards and every open, update and
// close the event causes, with the notification's fields.
#include "firmwaretest.h"
#include "ringworld.h"

#include "controllers/updateinfrastructure.h"
#include "host/recordingnotificationmanager.h"

#include <QGuiApplication>

using State = FotaNotificationManager::NotificationState;

namespace {

// Turns one recorded notification call into the one-line text the table compares against. The
// call's kind comes first, then the id, title and description, then category, visibility and
// priority as numbers after c, v and p. Progress is added only when the call carries it. For
// example, the progress step's open becomes "open OTA | Updating | Firmware 40% | c2 v0 p0 4/10".
QString describe(const RecordingNotificationManager::Event &event)
{
    // Indexed by int(event.kind), so the kinds must count 0, 1, 2 in the order open, update,
    // close.
    static const char *kinds[] = {"open", "update", "close"};
    // The first arg() fills %1 to %4 with strings. Each later single arg() fills the lowest
    // placeholder still open, so category, visibility and priority land in %5, %6 and %7.
    QString text = QStringLiteral("%1 %2 | %3 | %4 | c%5 v%6 p%7")
                       .arg(QString::fromLatin1(kinds[int(event.kind)]), event.id, event.title, event.description)
                       .arg(event.category)
                       .arg(event.visibility)
                       .arg(event.priority);
    // A "?" after max marks an indeterminate bar. No row of the table expects one, since the
    // progress step always passes 4 of 10.
    if (event.containsProgress)
        text += QStringLiteral(" %1/%2%3").arg(event.currentProgress).arg(event.maxProgress).arg(event.progressIndeterminate ? "?" : "");
    return text;
}

// Runs one step of the table's language on the manager.
void run(const QString &step, FotaNotificationManager &manager, App &app)
{
    // Each step passes fixed texts and numbers, so the expected strings below can be written out
    // in full. "pair" and "unpair" change only the App and never call the manager, so the rows
    // built on them check that the manager follows the App's pair state.
    if (step == QLatin1String("pair"))
        app.setPairState(App::Paired);
    else if (step == QLatin1String("unpair"))
        app.setPairState(App::Unpaired);
    else if (step == QLatin1String("available"))
        manager.notifyUpdateAvailable(QStringLiteral("Firmware update version 6.5.0 is available for your ring"));
    else if (step == QLatin1String("started"))
        manager.notifyUpdateStarted();
    else if (step == QLatin1String("progress"))
        manager.notifyUpdateProgress(QStringLiteral("Updating"), QStringLiteral("Firmware 40%"), 4, 10);
    else if (step == QLatin1String("succeeded"))
        manager.notifyUpdateSucceeded();
    else if (step == QLatin1String("failed"))
        manager.notifyUpdateFailed(Error(VaxonErrorCodes::VaxonError::BluetoothConnectionError,
                                         QStringLiteral("Ring lost"), QStringLiteral("detail not shown")));
    else if (step == QLatin1String("clear"))
        manager.clearUpdateNotifications();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// The expected descriptions. A close repeats the fields of the notification it closes, so each
// closed string equals its opened one apart from the kind.
const QString Offer = QStringLiteral(
    "open OTA | Update available | Firmware update version 6.5.0 is available for your ring | c4 v0 p0");
const QString OfferClosed = QStringLiteral(
    "close OTA | Update available | Firmware update version 6.5.0 is available for your ring | c4 v0 p0");
// The progress notification uses category 2 and shows 4 of 10.
const QString Progress = QStringLiteral("open OTA | Updating | Firmware 40% | c2 v0 p0 4/10");
const QString ProgressClosed = QStringLiteral("close OTA | Updating | Firmware 40% | c2 v0 p0 4/10");
const QString Success = QStringLiteral("open OTA | Ring update succeeded | Successfully updated Vaxon firmware | c0 v0 p0");
// The failure has its own id, OTAFailure, so it can be closed apart from the OTA notification. Its
// description is the error's text ("Ring lost"), not its detail.
const QString Failure = QStringLiteral("open OTAFailure | Ring update failed | Ring lost | c1 v1 p2");
const QString FailureClosed = QStringLiteral("close OTAFailure | Ring update failed | Ring lost | c1 v1 p2");

} // namespace

class TestFotaNotifications : public QObject
{
    Q_OBJECT

private slots:
    void stateTable_data();
    void stateTable();
    void instanceLivesWithTheObject();
};

// Each row names a starting pair state and steps whose calls are thrown away. It then names the
// one step under test, the state expected after it, and every call that step alone causes, in
// order.
void TestFotaNotifications::stateTable_data()
{
    QTest::addColumn<bool>("pairedAtStart");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("unpaired: offer not shown") << false << QStringList{} << "available" << int(State::Unpaired)
                                               << QStringList{};
    QTest::newRow("unpaired: paired") << false << QStringList{} << "pair" << int(State::Paired) << QStringList{};
    QTest::newRow("paired: offer") << true << QStringList{} << "available" << int(State::UpdateAvailable)
                                   << QStringList{Offer};
    // A second offer closes the one shown and opens it again, so two calls come in that order.
    QTest::newRow("offer again replaces it") << true << QStringList{"available"} << "available"
                                             << int(State::UpdateAvailable) << QStringList{OfferClosed, Offer};
    QTest::newRow("offer while updating") << true << QStringList{"started"} << "available" << int(State::Updating)
                                          << QStringList{};
    QTest::newRow("offer after success") << true << QStringList{"started", "succeeded"} << "available"
                                         << int(State::Succeeded) << QStringList{};
    QTest::newRow("start closes the offer") << true << QStringList{"available"} << "started" << int(State::Updating)
                                            << QStringList{OfferClosed};
    // Starting an update does not need pairing: the state moves to Updating even when unpaired,
    // and nothing is shown.
    QTest::newRow("start while unpaired") << false << QStringList{} << "started" << int(State::Updating)
                                          << QStringList{};
    QTest::newRow("progress") << true << QStringList{"started"} << "progress" << int(State::Updating)
                              << QStringList{Progress};
    // A second progress step changes the open notification with an update rather than opening a
    // new one.
    QTest::newRow("progress again updates it")
        << true << QStringList{"started", "progress"} << "progress" << int(State::Updating)
        << QStringList{QStringLiteral("update OTA | Updating | Firmware 40% | c2 v0 p0 4/10")};
    // Progress after a failure first closes the failure notification, then opens progress under
    // the OTA id.
    QTest::newRow("progress after a failure") << true << QStringList{"started", "failed"} << "progress"
                                              << int(State::Updating) << QStringList{FailureClosed, Progress};
    QTest::newRow("progress without a start") << true << QStringList{} << "progress" << int(State::Paired)
                                              << QStringList{};
    QTest::newRow("success") << true << QStringList{"started", "progress"} << "succeeded" << int(State::Succeeded)
                             << QStringList{ProgressClosed, Success};
    QTest::newRow("success without a start") << true << QStringList{} << "succeeded" << int(State::Paired)
                                             << QStringList{};
    QTest::newRow("failure closes the offer") << true << QStringList{"available"} << "failed" << int(State::Failed)
                                              << QStringList{OfferClosed, Failure};
    QTest::newRow("failure while unpaired") << false << QStringList{} << "failed" << int(State::Failed)
                                            << QStringList{Failure};
    // After a success, clear returns the state to Paired but posts no close, so the success
    // notification stays.
    QTest::newRow("clear after success keeps it") << true << QStringList{"started", "succeeded"} << "clear"
                                                  << int(State::Paired) << QStringList{};
    QTest::newRow("clear after failure") << true << QStringList{"started", "failed"} << "clear" << int(State::Paired)
                                         << QStringList{FailureClosed};
    QTest::newRow("clear while updating") << true << QStringList{"started", "progress"} << "clear"
                                          << int(State::Paired) << QStringList{ProgressClosed};
    // Clear leaves an offer alone: the state stays UpdateAvailable and nothing is closed.
    QTest::newRow("clear with an offer") << true << QStringList{"available"} << "clear"
                                         << int(State::UpdateAvailable) << QStringList{};
    QTest::newRow("unpair closes the failure") << true << QStringList{"started", "failed"} << "unpair"
                                               << int(State::Unpaired) << QStringList{FailureClosed};
    QTest::newRow("unpaired after unpairing: no offer") << true << QStringList{"unpair"} << "available"
                                                        << int(State::Unpaired) << QStringList{};
    QTest::newRow("paired again") << true << QStringList{"unpair", "pair"} << "available"
                                  << int(State::UpdateAvailable) << QStringList{Offer};
}

// The recorder is made first. Locals die in reverse order, so it outlives the manager and still
// receives what the manager's destructor closes.
void TestFotaNotifications::stateTable()
{
    QFETCH(bool, pairedAtStart);
    QFETCH(QStringList, before);
    QFETCH(QString, event);
    QFETCH(int, state);
    QFETCH(QStringList, events);

    RecordingNotificationManager recorder;
    RingWorld world;
    // Set before the manager is built; the comparison after construction checks that the manager
    // takes its first state from the App.
    world.app.setPairState(pairedAtStart ? App::Paired : App::Unpaired);
    FotaNotificationManager manager(world.app, world.brain);
    QCOMPARE(manager.state(), pairedAtStart ? State::Paired : State::Unpaired);
    for (const QString &step : before)
        run(step, manager, world.app);
    // Drops the calls made by the construction and the before steps, so only the event under test
    // is compared.
    recorder.clear();
    run(event, manager, world.app);
    // Compared as int because the table's column holds the state as int.
    QCOMPARE(int(manager.state()), state);
    QStringList recorded;
    for (const auto &entry : recorder.events())
        recorded << describe(entry);
    QCOMPARE(recorded, events);
}

// The static instance() is empty before any manager exists, points at the manager while it lives,
// and is empty again once the inner block has destroyed it.
void TestFotaNotifications::instanceLivesWithTheObject()
{
    QVERIFY(!FotaNotificationManager::instance());
    RecordingNotificationManager recorder;
    RingWorld world;
    {
        FotaNotificationManager manager(world.app, world.brain);
        QCOMPARE(FotaNotificationManager::instance(), &manager);
        // Paired first, because an unpaired manager shows no offer; without this step nothing
        // would be open and the final check would prove nothing.
        world.app.setPairState(App::Paired);
        manager.notifyUpdateAvailable(QStringLiteral("x"));
    }
    QVERIFY(!FotaNotificationManager::instance());
    // The destroyed notifications closed what they showed.
    QVERIFY(recorder.openNotifications().isEmpty());
}

VAXON_ISOLATED_TEST_MAIN(TestFotaNotifications, QGuiApplication, "VaxonTest")
#include "tst_fotanotifications.moc"
