// The passkey manager end to end: the manager, its WinRT back end and the
// link's GATT client over the simulated central, the state-query connector on
// the virtual radio, the virtual ring's authenticator behind its FIDO
// service, and python3-fido2 making the passkeys and judging the lists.

#include "passkeyworld.h"

#include "isolatedtestmain.h"

#include <QApplication>
#include <QRegularExpression>

using namespace passkeytest;
using vaxon::sim::SimulatedFidoGattLink;

namespace {

// The states passed, a repeated one counted once.
QList<int> emittedStates(const QSignalSpy &spy)
{
    // Only adjacent repeats collapse: emissions 1, 1, 2, 1 give 1, 2, 1, so a state entered again
    // later still shows.
    QList<int> states;
    for (const auto &emitted : spy)
        if (states.isEmpty() || states.last() != emitted.first().toInt())
            states << emitted.first().toInt();
    return states;
}

} // namespace

// Each test builds its own Rig, so ring, authenticator and manager start fresh; tests that need
// passkeys first run python's "populate" scenario, which must print two OK lines.
class TestPasskeyManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsAndDeletesWhatPythonMade();
    void listingAndDeletionLogNoPasskeyDetails();
    void preconditions_data();
    void preconditions();
    void listingAfterThePowerTimeOutReachesTheRing();
    void theLinkGoesToTheBondedAddress();
    void flow_data();
    void flow();
    void cancelOrDisconnectDuringANestedWait_data();
    void cancelOrDisconnectDuringANestedWait();
    void linkFailures_data();
    void linkFailures();
    void administrator_data();
    void administrator();
    void pageInputs();
    void failureFamilies_data();
    void failureFamilies();
    void progressCounters();
};

void TestPasskeyManager::initTestCase()
{
    // Registered so that spies on signals carrying a QList<CredentialInfo> can store their
    // arguments.
    qRegisterMetaType<QList<CredentialInfo>>("QList<CredentialInfo>");
}

void TestPasskeyManager::listsAndDeletesWhatPythonMade()
{
    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    // Clears the FIDO service's recorded messages, so the request counts below include only this
    // listing and not populate's traffic.
    rig.world.server->fido()->clearRecord();
    const auto log = captureDefaultLogger();
    CredentialManagerWinRT *winrt = rig.backEnd();
    QSignalSpy states(winrt, &CredentialManagerWinRT::stateUpdated);
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);

    rig.manager->enumerateCredentials();
    // busy and loading are set synchronously inside enumerateCredentials, before any radio
    // traffic.
    QVERIFY(rig.manager->busy());
    QVERIFY(rig.manager->model()->loading());
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    // populate made six passkeys over two relying parties, three each; the counters below follow
    // from that.
    QCOMPARE(rig.manager->model()->count(), 6);
    QVERIFY(!rig.manager->busy() && !rig.manager->model()->loading());
    // Both sides are sorted because neither the model's row order nor python's output order is
    // relied on.
    QCOMPARE(sorted(rig.modelLines()), sorted(rig.python(QStringLiteral("list"))));
    // The hex role is the lower-case hex of the id.
    const QModelIndex first = rig.manager->model()->index(0);
    QCOMPARE(rig.manager->model()->data(first, CredentialListModel::CredentialIdHexRole).toString(),
        QString::fromLatin1(rig.manager->model()->data(first, CredentialListModel::CredentialIdRole).toByteArray().toHex()));
    // The back end's states, in order, ending at Idle.
    QCOMPARE(emittedStates(states), (QList<int>{1, 2, 3, 4, 6, 0}));
    QCOMPARE(rig.manager->state(), State::Idle);
    // Two relying parties with their count: one GetNextRP; two GetNext per three passkeys.
    QCOMPARE(rig.credentialManagementRequests(0x03), 1);
    // Worked count: two RPs need the begin request plus one GetNextRP; each RP's three passkeys
    // need the begin request plus two GetNext, and 2 RPs × 2 = 4.
    QCOMPARE(rig.credentialManagementRequests(0x05), 4);
    QCOMPARE(rig.manager->totalRPCount(), 2);
    QCOMPARE(rig.manager->discoveredRPCount(), 2);
    // The indexes end equal to their totals, 2 and 3, not one past them.
    QCOMPARE(rig.manager->currentRPIndex(), 2);
    QCOMPARE(rig.manager->totalRPCredCount(), 3);
    QCOMPARE(rig.manager->currentRPCredIndex(), 3);
    // Secrets are dropped with the operation; the key pair is kept.
    QVERIFY(!winrt->hasSecrets());
    const QByteArray keyPair = winrt->platformPublicX();
    // The 32 bytes are the platform key's X coordinate; comparing them after the deletion shows
    // the key pair outlives an operation while the secrets do not.
    QCOMPARE(keyPair.size(), 32);
    // The link is closed and the state-query connection was dropped first.
    QTRY_VERIFY(!rig.world.server->isConnected());
    QCOMPARE(rig.link.hooks().closes, 1);
    // The back end was created on first use.
    QCOMPARE(loggedLines(*log).filter(QStringLiteral("Lazy-loading WinRT credential manager implementation")).size(), 1);

    // Deleting row 0 leaves five, as python3-fido2 lists them.
    const QString victim = rig.modelLines().first();
    // Clearing the spy makes the sequence checked below belong to the deletion alone.
    states.clear();
    QSignalSpy deleted(rig.manager.get(), &CredentialManager::credentialDeleted);
    // deleteCredential takes a model row, and busy is set at once.
    rig.manager->deleteCredential(0);
    QVERIFY(rig.manager->busy());
    QVERIFY(QTest::qWaitFor([&] { return !deleted.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    QCOMPARE(rig.manager->model()->count(), 5);
    QVERIFY(!rig.modelLines().contains(victim));
    const QStringList theirs = rig.python(QStringLiteral("list"));
    QCOMPARE(theirs.size(), 5);
    QVERIFY(!theirs.contains(victim));
    // A deletion passes the same states as a listing except the fifth, 7 in place of 6, before it
    // returns to Idle.
    QCOMPARE(emittedStates(states), (QList<int>{1, 2, 3, 4, 7, 0}));
    // The same key pair served the second operation.
    QCOMPARE(winrt->platformPublicX(), keyPair);
    QVERIFY(!winrt->hasSecrets());
}

// What the program logs (log files go out with reports and automatic
// uploads) while it lists and deletes passkeys: counts, lengths, status codes
// and relying-party ids, never a user name, user handle, credential id or a
// dump of the exchanged bytes.
void TestPasskeyManager::listingAndDeletionLogNoPasskeyDetails()
{
    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    const auto log = captureDefaultLogger();
    rig.backEnd();
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);
    QSignalSpy deleted(rig.manager.get(), &CredentialManager::credentialDeleted);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);
    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    CredentialListModel *model = rig.manager->model();
    QCOMPARE(model->count(), 6);

    // Every way each passkey's private parts could be written.
    QStringList secrets;
    // For each row, every common spelling of the id and the handle is gathered: hex in both cases,
    // standard and URL-safe base64, space-separated hex, and the raw handle text.
    for (int row = 0; row < model->count(); ++row) {
        const QModelIndex index = model->index(row);
        const QByteArray id = model->data(index, CredentialListModel::CredentialIdRole).toByteArray();
        const QByteArray handle = model->data(index, CredentialListModel::UserHandleRole).toByteArray();
        secrets << model->data(index, CredentialListModel::UserNameRole).toString()
                << QString::fromLatin1(id.toHex()) << QString::fromLatin1(id.toHex()).toUpper()
                << QString::fromLatin1(id.toBase64()) << QString::fromLatin1(id.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                << QString::fromLatin1(id.toHex(' ')) << QString::fromUtf8(handle) << QString::fromLatin1(handle.toHex())
                << QString::fromLatin1(handle.toHex(' '));
    }
    // These two entries show the list was built from populate's real passkeys; an empty list would
    // let the log scan pass without checking anything.
    QVERIFY(secrets.contains(QStringLiteral("user0@example.com")));
    QVERIFY(secrets.contains(QStringLiteral("example.org-2")));

    rig.manager->deleteCredential(0);
    QVERIFY(QTest::qWaitFor([&] { return !deleted.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));

    // The program's lines only: the virtual devices' own logging is no part
    // of the app.
    const QRegularExpression dump(QStringLiteral("[0-9a-fA-F]{32,}|([0-9a-fA-F]{2} ){16,}"));
    int programLines = 0;
    for (const auto &line : log->lines()) {
        // Lines whose source path contains "/sim/" come from the virtual devices and are skipped.
        if (line.file.find("/sim/") != std::string::npos)
            continue;
        ++programLines;
        const QString text = QString::fromStdString(line.text);
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(!text.contains(secret), qPrintable(secret + QStringLiteral(" in: ") + text));
        QVERIFY2(!dump.match(text).hasMatch(), qPrintable(text));
    }
    // Requiring more than 50 scanned lines guards against a capture that recorded nothing.
    QVERIFY(programLines > 50);
    // Relying-party ids are allowed in the log and must appear there.
    QVERIFY(!loggedLines(*log).filter(QStringLiteral("Found RP: example.org")).isEmpty());
}

void TestPasskeyManager::preconditions_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("signal");

    // Both SE rows expect this text and the seVersionRequired signal; the empty signal column of
    // the "no mac" row means neither family signal may fire.
    const QString seText
        = QStringLiteral("Passkey management requires SE version 2.9 or higher. Please update your device firmware.");
    // 0x28 is one below the 0x29 that the logged check names as the minimum.
    QTest::newRow("SE applet 0x28") << "se 0x28" << seText << "se";
    QTest::newRow("no SE version in the advertisement") << "no se" << seText << "se";
    QTest::newRow("no state-query answer in 20 s") << "silent"
                                                   << "Device must be connected to power to manage passkeys. Please "
                                                      "connect your device to its charging cable and try again."
                                                   << "power";
    QTest::newRow("no MAC address") << "no mac" << "No device MAC address available" << "";
}

void TestPasskeyManager::preconditions()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    QFETCH(QString, signal);

    Rig rig;
    const auto log = captureDefaultLogger();
    // Each situation is set up before the back end exists, so the manager meets it on its first
    // operation.
    if (situation == QLatin1String("se 0x28"))
        rig.world.ring->setSeAppletVersion(0x28);
    else if (situation == QLatin1String("no se"))
        rig.world.ring->setManufacturerDataOverride(rig.world.ring->manufacturerData().left(6));
    else if (situation == QLatin1String("silent"))
        rig.world.ring->setAdvertising(false);
    else if (situation == QLatin1String("no mac"))
        rig.world.model->bluetooth()->setMacAddress(QString());
    CredentialManagerWinRT *winrt = rig.backEnd();
    QSignalSpy se(rig.manager.get(), &CredentialManager::seVersionRequired);
    QSignalSpy power(rig.manager.get(), &CredentialManager::shorePowerRequired);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);

    rig.manager->enumerateCredentials();
    if (situation == QLatin1String("no mac")) {
        // Fails at once: no timer, no query.
        QCOMPARE(failed.size(), 1);
        QVERIFY(!winrt->connectionTimer()->isActive());
    } else if (situation == QLatin1String("silent")) {
        // While the ring is silent the back end scans with its 20 s connection timer running;
        // start(0) then fires that timer at once instead of waiting out the 20 s.
        QVERIFY(winrt->isScanning());
        QVERIFY(winrt->connectionTimer()->isActive());
        QCOMPARE(winrt->connectionTimer()->interval(), 20000);
        QTest::qWait(50);
        winrt->connectionTimer()->start(0);
    }
    // Every row ends in exactly one operationFailed, whose text is also kept as errorMessage.
    QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 30000));
    QCOMPARE(failed.first().first().toString(), error);
    QCOMPARE(rig.manager->errorMessage(), error);
    QVERIFY(rig.manager->hasError());
    QCOMPARE(se.size(), signal == QLatin1String("se") ? 1 : 0);
    QCOMPARE(power.size(), signal == QLatin1String("power") ? 1 : 0);
    QVERIFY(!rig.manager->busy());
    QCOMPARE(winrt->state(), State::Idle);
    // No FIDO link was opened.
    QCOMPARE(rig.link.hooks().devicesOpened, 0);
    // Whatever the failure, the state-query connection is gone once the operation has ended.
    QTRY_VERIFY(!rig.world.server->isConnected());
    if (situation == QLatin1String("no se"))
        QVERIFY(!loggedLines(*log)
                     .filter(QStringLiteral("SE version check failed. Current SE version: unknown, required: 0x29 (2.9) "
                                            "or higher"))
                     .isEmpty());
}

void TestPasskeyManager::listingAfterThePowerTimeOutReachesTheRing()
{
    // The ring stays silent until the manager gives up; put on its charger
    // afterwards, it advertises again. The search that timed out must not
    // link to it then and hold the one link the next listing needs.
    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    rig.world.ring->setAdvertising(false);
    CredentialManagerWinRT *winrt = rig.backEnd();
    QSignalSpy power(rig.manager.get(), &CredentialManager::shorePowerRequired);
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);

    rig.manager->enumerateCredentials();
    QVERIFY(winrt->connectionTimer()->isActive());
    // start(0) expires the 20 s wait at once, so the power failure is reported now.
    winrt->connectionTimer()->start(0);
    QTRY_COMPARE(power.size(), 1);
    rig.world.ring->setAdvertising(true);
    // Long enough for a search still running to find the ring and link.
    QTest::qWait(1500);
    QVERIFY(!rig.world.server->isConnected());

    failed.clear();
    // This second listing must find the ring again and list all six passkeys.
    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    QCOMPARE(rig.manager->model()->count(), 6); // the rows of the flow's plain listing
}

void TestPasskeyManager::theLinkGoesToTheBondedAddress()
{
    // The device information names another address than the one the app
    // bonded with (a device reporting a wrong one): the listing still comes
    // from the bonded ring, never from whatever the report points at.
    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    // Points the device information at an address that is not the ring's.
    rig.world.model->bluetooth()->setMacAddress(QBluetoothAddress(Q_UINT64_C(0xC0FFEE0000AA)).toString());
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);

    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    QCOMPARE(rig.manager->model()->count(), 6);
}

void TestPasskeyManager::flow_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("listed");

    // An empty error means the row must succeed with no operationFailed; listed is the row count
    // expected at the end.
    QTest::newRow("0x02 to the token under protocol 2: retry with protocol 1") << "protocol retry" << "" << 6;
    QTest::newRow("no totalRPs: 0x30 after the last RP ends the list") << "0x30 end" << "" << 6;
    QTest::newRow("the same credential four times in a row")
        << "stuck" << "Authenticator stuck returning duplicate credentials for RP: example.com" << 0;
    QTest::newRow("0x7F to a deletion is a failure") << "0x7f delete" << "CTAP error: 0x7f" << 6;
    QTest::newRow("0x12 to the token") << "uv 0x12"
                                       << "User verification failed. Device may require PIN authentication. "
                                          "Status: 0x12"
                                       << 0;
}

void TestPasskeyManager::flow()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    QFETCH(int, listed);

    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    const auto log = captureDefaultLogger();
    if (situation == QLatin1String("protocol retry")) {
        // The authenticator refuses a token requested under protocol 2, and the manager must retry
        // once with protocol 1 and then list all six.
        rig.authenticator.setProtocol2TokenRefused(true);
    } else if (situation == QLatin1String("0x30 end")) {
        // totalRPs is stripped from the begin and GetNextRP answers, and the authenticator answers
        // past the last RP with an error, so the manager can only stop at that refusal, which must
        // end the list without a failure.
        rig.authenticator.setRpListEnd(vaxon::sim::VirtualAuthenticator::RpListEnd::NotAllowed);
        rig.rewriting.rewrite = [](const QByteArray &request, const QByteArray &answer) {
            return isCredentialManagement(request, 0x02) || isCredentialManagement(request, 0x03)
                ? editAnswer(answer, [](QCborMap &map) { map.remove(5); })
                : answer;
        };
    } else if (situation == QLatin1String("stuck")) {
        // Every GetNextCredential repeats the first credential of the RP.
        auto first = std::make_shared<QByteArray>();
        // first is shared, so every call of this lambda, whose call operator is const, can store
        // and reuse the answer to the 0x04 request.
        rig.rewriting.rewrite = [first](const QByteArray &request, const QByteArray &answer) {
            if (isCredentialManagement(request, 0x04)) {
                *first = editAnswer(answer, [](QCborMap &map) { map.insert(9, 4); });
                return *first;
            }
            return isCredentialManagement(request, 0x05) ? *first : answer;
        };
    } else if (situation == QLatin1String("0x7f delete")) {
        rig.rewriting.rewrite = [](const QByteArray &request, const QByteArray &answer) {
            // The deletion answer becomes the lone status byte 0x7f, with no map after it.
            return isCredentialManagement(request, 0x06) ? QByteArray::fromHex("7f") : answer;
        };
    } else if (situation == QLatin1String("uv 0x12")) {
        // The authenticator refuses the next user step with status 0x12, which must produce the
        // PIN message and an empty list.
        rig.authenticator.refuseNextUserStep(0x12);
    }
    CredentialManagerWinRT *winrt = rig.backEnd();
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);
    QSignalSpy deleted(rig.manager.get(), &CredentialManager::credentialDeleted);

    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    // This row lists first, then deletes row 0 and expects that deletion to fail.
    if (situation == QLatin1String("0x7f delete")) {
        QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
        rig.manager->deleteCredential(0);
        QVERIFY(QTest::qWaitFor([&] { return !deleted.isEmpty() || !failed.isEmpty(); }, 60000));
        // The answer is an error: the list keeps the row.
        QVERIFY(deleted.isEmpty());
    }
    QCOMPARE(rig.manager->errorMessage(), error);
    QCOMPARE(failed.size(), error.isEmpty() ? 0 : 1);
    // Whatever the row, the back end ends Idle, not busy and holding no secrets.
    QCOMPARE(rig.manager->model()->count(), listed);
    QVERIFY(!rig.manager->busy());
    QCOMPARE(winrt->state(), State::Idle);
    QVERIFY(!winrt->hasSecrets());
    const QStringList lines = loggedLines(*log);
    if (situation == QLatin1String("protocol retry")) {
        // The retry carries over: the back end still uses protocol 1 after the operation.
        QCOMPARE(winrt->pinUvAuthProtocol(), quint8(1));
        QCOMPARE(lines.filter(QStringLiteral("retrying with pinProtocol=1")).size(), 1);
    } else if (situation == QLatin1String("0x30 end")) {
        // Without a count the list runs until the ring refuses.
        QCOMPARE(rig.credentialManagementRequests(0x03), 2);
    } else if (situation == QLatin1String("0x7f delete")) {
        // The delete request was sent, yet no success may be logged.
        QVERIFY(lines.filter(QStringLiteral("Credential deleted successfully")).isEmpty());
    }
}

void TestPasskeyManager::cancelOrDisconnectDuringANestedWait_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancel") << true;
    QTest::newRow("disconnect") << false;
}

// The initial write is never confirmed, so sendCtapCommand waits in its
// nested loop; the manager tears the link down from inside that loop.
void TestPasskeyManager::cancelOrDisconnectDuringANestedWait()
{
    QFETCH(bool, cancel);

    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    CredentialManagerWinRT *winrt = rig.backEnd();
    // The initial write is stalled, so its confirmation never arrives.
    rig.link.hooks().stalled.insert(SimulatedFidoGattLink::Operation::InitWrite);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);

    // tornDown limits the teardown to a single call while the timer keeps firing.
    bool tornDown = false;
    QTimer watch;
    watch.setInterval(5);
    // The nested loop dispatches events, so this timer fires while sendCtapCommand is still
    // waiting; a recorded write-with-response shows the initial write has been issued.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (tornDown || rig.link.hooks().writesWithResponse.isEmpty())
            return;
        tornDown = true;
        // We are inside the nested loop of the initial write.
        if (cancel)
            rig.manager->cancel();
        else
            rig.manager->disconnect();
    });
    watch.start();
    rig.manager->enumerateCredentials();
    QTRY_VERIFY2_WITH_TIMEOUT(tornDown, qPrintable(rig.manager->errorMessage()), 60000);
    // A teardown by cancel or disconnect is quiet: the back end reaches Idle and no
    // operationFailed is emitted.
    QTRY_COMPARE(winrt->state(), State::Idle);
    // The short wait lets late callbacks from the abandoned wait arrive before the checks.
    QTest::qWait(50);
    watch.stop();
    QVERIFY(!rig.manager->busy());
    QVERIFY(failed.isEmpty());
    // The CTAP request state and the operation timer are reset, so nothing left from the abandoned
    // request fires later.
    QCOMPARE(winrt->ctapState(), CredentialManagement::NoRequest);
    QVERIFY(!winrt->operationTimer()->isActive());

    // The next listing works.
    rig.link.hooks().stalled.clear();
    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(), qPrintable(rig.manager->errorMessage()));
    QCOMPARE(rig.manager->model()->count(), 6);
}

void TestPasskeyManager::linkFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");

    // An empty error means the listing completes despite the situation.
    QTest::newRow("initial write refused") << "write refused" << "INIT packet write failed";
    QTest::newRow("characteristics never come") << "characteristics stalled"
                                                << "Timeout waiting for characteristics discovery";
    QTest::newRow("access denied by the user goes on") << "access denied" << "";
    QTest::newRow("device already connected skips the session") << "connected at once" << "";
    QTest::newRow("link drops after discovery") << "drop" << "Device disconnected";
    QTest::newRow("connected reported again while discovering") << "connected twice" << "";
}

void TestPasskeyManager::linkFailures()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);

    Rig rig;
    const auto log = captureDefaultLogger();
    auto &hooks = rig.link.hooks();
    if (situation == QLatin1String("write refused"))
        hooks.writeWithResponseStatus = vaxon::platform::GattCommunicationStatus::ProtocolError;
    else if (situation == QLatin1String("characteristics stalled"))
        hooks.stalled.insert(SimulatedFidoGattLink::Operation::Characteristics);
    else if (situation == QLatin1String("access denied"))
        hooks.access = vaxon::platform::DeviceAccessStatus::DeniedByUser;
    else if (situation == QLatin1String("connected at once"))
        hooks.connectedAtOnce = true;
    CredentialManagerWinRT *winrt = rig.backEnd();
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);
    QSignalSpy enumerated(rig.manager.get(), &CredentialManager::credentialsEnumerated);

    // The limit of the stalled wait is fired through its own timer.
    QTimer fire;
    // Every 20 ms the watcher pushes its situation along once the back end reaches the right
    // state.
    fire.setInterval(20);
    QObject::connect(&fire, &QTimer::timeout, [&] {
        if (situation == QLatin1String("characteristics stalled")) {
            // Only the child timer named boundedWaitLimit is expired, and only while it runs with
            // the discovery interval in DiscoveringService; the interval check leaves other
            // bounded waits alone.
            if (auto *limit = winrt->findChild<QTimer *>(QStringLiteral("boundedWaitLimit"));
                limit && limit->interval() == CredentialManagerWinRT::kDiscoveryWaitMs
                && winrt->state() == State::DiscoveringService && limit->isActive())
                limit->start(0);
        } else if (situation == QLatin1String("drop") && winrt->state() == State::ChannelReady) {
            // The drop is reported once the channel is ready, after discovery, and must end in
            // "Device disconnected".
            rig.link.reportStatus(vaxon::platform::BluetoothConnectionStatus::Disconnected);
        }
    });
    fire.start();
    // A Connected report that arrives once discovery is under way (the
    // platform's callback queued behind the link's own look at the status).
    bool reportedAgain = false;
    if (situation == QLatin1String("connected twice"))
        QObject::connect(winrt, &CredentialManagerWinRT::stateUpdated, winrt, [&](State state) {
            // std::exchange lets only the first Connected state trigger the extra report.
            if (state == State::Connected && !std::exchange(reportedAgain, true))
                rig.link.reportStatus(vaxon::platform::BluetoothConnectionStatus::Connected);
        });
    rig.manager->enumerateCredentials();
    QVERIFY(QTest::qWaitFor([&] { return !enumerated.isEmpty() || !failed.isEmpty(); }, 60000));
    fire.stop();
    QCOMPARE(rig.manager->errorMessage(), error);
    // Every situation, failing or not, leaves the back end Idle and the manager not busy.
    QCOMPARE(winrt->state(), State::Idle);
    QVERIFY(!rig.manager->busy());
    const QStringList lines = loggedLines(*log);
    if (situation == QLatin1String("access denied"))
        QCOMPARE(lines.filter(QStringLiteral("Device access not allowed: DeniedByUser")).size(), 1);
    if (situation == QLatin1String("connected at once")) {
        // A device that is already connected is used straight away, with no session opened.
        QCOMPARE(hooks.sessions, 0);
        QCOMPARE(lines.filter(QStringLiteral("Device already connected, proceeding immediately")).size(), 1);
    }
    if (situation == QLatin1String("write refused"))
        QCOMPARE(winrt->ctapState(), CredentialManagement::NoRequest);
    if (situation == QLatin1String("connected twice")) {
        // One discovery and one switch-on of notifications for one link.
        QCOMPARE(lines.filter(QStringLiteral("Discovering FIDO service using WinRT")).size(), 1);
        QVERIFY(reportedAgain);
        // The repeated Connected report neither restarts discovery nor switches notifications on a
        // second time.
        QCOMPARE(hooks.cccdWrites, 1);
    }
}

void TestPasskeyManager::administrator_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("elevation");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("quits");

    using E = AdministratorRights::Elevation;
    // With elevation -1 the test stops after the permission check; the other rows request a
    // restart and simulate its outcome.
    QTest::newRow("not permitted") << false << -1 << "" << 0;
    QTest::newRow("restart cancelled")
        << false << int(E::Cancelled) << "User refused elevation (administrator permission not granted)" << 0;
    // The 5 given with the outcome is the error code the failed row expects in its log line.
    QTest::newRow("restart failed") << false << int(E::Failed) << "ShellExecuteExW failed with error code: 5" << 0;
    // Only a started restart quits the app, through the quit function the Rig installed.
    QTest::newRow("restart started") << false << int(E::Started) << "" << 1;
}

void TestPasskeyManager::administrator()
{
    QFETCH(bool, administrator);
    QFETCH(int, elevation);
    QFETCH(QString, logged);
    QFETCH(int, quits);

    Rig rig;
    const auto log = captureDefaultLogger();
    rig.rights.administrator = administrator;
    rig.backEnd();
    QSignalSpy adminChanged(rig.manager.get(), &CredentialManager::adminChanged);
    // One check is made, admin stays false, and adminChanged stays silent because the value never
    // changed; no listing starts.
    rig.manager->checkPermissions();
    QCOMPARE(rig.rights.checks, 1);
    QVERIFY(!rig.manager->admin());
    QCOMPARE(adminChanged.size(), 0);
    // No listing started.
    QVERIFY(!rig.manager->busy());
    QCOMPARE(rig.manager->backEnd()->state(), State::Idle);
    if (elevation < 0)
        return;
    rig.rights.nextElevation = {AdministratorRights::Elevation(elevation), 5};
    rig.manager->requestAdminPermissions();
    QCOMPARE(rig.rights.restarts.size(), 1);
    // The restart targets the running executable, written with native separators.
    QCOMPARE(rig.rights.restarts.first(), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    QCOMPARE(rig.quits, quits);
    if (!logged.isEmpty())
        QCOMPARE(loggedLines(*log).filter(logged).size(), 1);
    QVERIFY(!rig.manager->admin());
}

// What the page can get wrong: the manager answers with texts and starts
// nothing.
void TestPasskeyManager::pageInputs()
{
    Rig rig;
    // While unpaired, enumerateCredentials refuses before any back end is created or link opened.
    rig.world.app.setPairState(App::Unpaired);
    CredentialManager &manager = *rig.manager;
    QSignalSpy hasError(&manager, &CredentialManager::hasErrorChanged);
    manager.enumerateCredentials();
    QCOMPARE(manager.errorMessage(), QStringLiteral("Device is not paired"));
    QCOMPARE(hasError.size(), 1);
    QVERIFY(!manager.busy());
    QCOMPARE(rig.link.hooks().devicesOpened, 0);
    QVERIFY(!manager.backEnd()); // nothing was created for it

    // No rows are loaded at this point, so 0 is as invalid as -1.
    for (int index : {-1, 0}) {
        manager.deleteCredential(index);
        QCOMPARE(manager.errorMessage(), QStringLiteral("Invalid credential index"));
    }
    // Cancel while idle does nothing, not even clear the text.
    manager.cancel();
    QCOMPARE(manager.errorMessage(), QStringLiteral("Invalid credential index"));
    // On this platform clearIdentityStore does nothing but set an explanatory error text.
    manager.clearIdentityStore();
    QCOMPARE(manager.errorMessage(),
        QStringLiteral("Identity store cleanup is managed by Vaxon Identity Service on this platform"));
    manager.clearError();
    QVERIFY(!manager.hasError());
    // hasErrorChanged fired twice, once when the first error appeared and once when clearError
    // cleared it; texts set while an error already stood emitted nothing.
    QCOMPARE(hasError.size(), 2);

    // A second deletion while busy is refused in the log only.
    manager.model()->setCredentials({{"a.example", "u", "", QByteArray(16, '\x01'), "h"}});
    const auto log = captureDefaultLogger();
    rig.world.app.setPairState(App::Paired);
    manager.deleteCredential(0);
    QVERIFY(manager.busy());
    manager.deleteCredential(0);
    // The refused second call shows only as a warning line; the running deletion goes on until
    // cancel.
    QCOMPARE(loggedLines(*log).filter(QStringLiteral("warning Operation already in progress")).size(), 1);
    manager.cancel();
    QVERIFY(!manager.busy());
}

void TestPasskeyManager::failureFamilies_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("se");
    QTest::addColumn<int>("power");

    // Matching ignores case: the lower-case "se version" and the capitalised "Charging Cable" both
    // match.
    QTest::newRow("se version, lower case") << "firmware se version too old" << 1 << 0;
    // A text that fits both families raises only the SE signal.
    QTest::newRow("both families") << "requires SE; keep it connected to power" << 1 << 0;
    QTest::newRow("charging cable") << "Plug in the Charging Cable" << 0 << 1;
    QTest::newRow("neither") << "Operation timeout - device may require user interaction" << 0 << 0;
}

void TestPasskeyManager::failureFamilies()
{
    QFETCH(QString, error);
    QFETCH(int, se);
    QFETCH(int, power);

    Rig rig;
    QSignalSpy seSpy(rig.manager.get(), &CredentialManager::seVersionRequired);
    QSignalSpy powerSpy(rig.manager.get(), &CredentialManager::shorePowerRequired);
    QSignalSpy failed(rig.manager.get(), &CredentialManager::operationFailed);
    // The back end's failure signals are emitted directly, so only the manager's handling of the
    // text is tested.
    emit rig.backEnd()->enumerationFailed(error);
    QCOMPARE(seSpy.size(), se);
    QCOMPARE(powerSpy.size(), power);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(rig.manager->errorMessage(), error);
    // A deletion failure raises no family signal.
    emit rig.backEnd()->deletionFailed(error);
    QCOMPARE(seSpy.size(), se);
    QCOMPARE(powerSpy.size(), power);
    QCOMPARE(failed.size(), 2);
}

void TestPasskeyManager::progressCounters()
{
    Rig rig;
    CredentialManager &manager = *rig.manager;
    CredentialManagerWinRT *winrt = rig.backEnd();
    // Both counters start at -1 before any total is known.
    QCOMPARE(manager.totalRPCount(), -1);
    QCOMPARE(manager.currentRPIndex(), -1);
    QSignalSpy index(&manager, &CredentialManager::currentRPIndexChanged);
    QSignalSpy total(&manager, &CredentialManager::totalRPCountChanged);
    // Trace: the total of 2 resets currentRPIndex from -1 to 0, a finished RP raises it to 1, and
    // a discovered RP raises discoveredRPCount to 1.
    emit winrt->totalRPCountUpdated(2);
    emit winrt->enumerationRPCredFinished(true);
    emit winrt->enumerationRPDiscovered(true);
    QCOMPARE(manager.currentRPIndex(), 1);
    QCOMPARE(manager.discoveredRPCount(), 1);
    // The same total again still resets the indexes, without a total change.
    emit winrt->totalRPCountUpdated(2);
    QCOMPARE(manager.currentRPIndex(), 0);
    QCOMPARE(manager.discoveredRPCount(), 0);
    QCOMPARE(total.size(), 1);
    // The three index signals are the reset to 0, the rise to 1 and the reset back to 0.
    QCOMPARE(index.size(), 3);
    emit winrt->enumerationRPCredPulled(false);
    QCOMPARE(manager.currentRPCredIndex(), 0);

    // A deletion result with upper-case hex, or an unknown id, removes nothing.
    manager.model()->setCredentials({{"a.example", "u", "d", QByteArray::fromHex("abcd"), "h"}});
    QSignalSpy count(manager.model(), &CredentialListModel::countChanged);
    // Deletion results match rows by lower-case hex, as removeByIdHex does: "ABCD" and "ffff" both
    // leave the row in place, though each still emits countChanged.
    emit winrt->deletionCompleted(QStringLiteral("ABCD"));
    emit winrt->deletionCompleted(QStringLiteral("ffff"));
    QCOMPARE(manager.model()->count(), 1);
    QCOMPARE(count.size(), 2);
    emit winrt->deletionCompleted(QStringLiteral("abcd"));
    QCOMPARE(manager.model()->count(), 0);
}

VAXON_ISOLATED_TEST_MAIN(TestPasskeyManager, QApplication, "VaxonTest")
#include "tst_passkeymanager.moc"
