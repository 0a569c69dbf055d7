// The credential enumerator end to end: the real scanner and FIDO-over-BLE
// channel on the virtual radio, the virtual ring's authenticator behind its
// FIDO service, and python3-fido2 making the passkeys and judging the lists.

#include "../connectors/connectorworld.h"
#include "pythonclient.h"
#include "testlog.h"

#include "credentialmanager_impl.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/rawctapsocket.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "isolatedtestmain.h"

#include <QApplication>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QSignalSpy>

using connectortest::World;
using vaxon::sim::VirtualAuthenticator;

namespace {

// Stands between the ring's FIDO service and its authenticator and may
// rewrite the authenticator's answers, to play devices that answer otherwise.
struct RewritingHandler : vaxon::sim::FidoMessageHandler
{
    // The handler every message is passed on to. handleFidoMessage calls it without a check, so it
    // must be set before the first message arrives.
    vaxon::sim::FidoMessageHandler *inner = nullptr;
    // Optional. When it is empty, the inner handler's answer goes back untouched. It receives the
    // request next to the answer, so a rewrite can choose which answers to change.
    std::function<QByteArray(const QByteArray &request, const QByteArray &answer)> rewrite;

    void handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive keepAlive) override
    {
        // The request is copied into the answer callback, so the rewrite still sees it when the
        // inner handler answers later. Keep-alives pass straight through.
        inner->handleFidoMessage(
            message,
            [this, message, answer](const QByteArray &response) {
                answer(rewrite ? rewrite(message, response) : response);
            },
            keepAlive);
    }
    void fidoLinkLost() override { inner->fidoLinkLost(); }
};

// True for credential-management requests (command 0x0A) whose first map key is 1 with sub-command
// 2 or 3, the CTAP enumerateRPsBegin and enumerateRPsGetNextRP. It reads fixed offsets, so it
// relies on the sub-command key coming first, right after a one-byte map head.
bool isRpRequest(const QByteArray &request)
{
    return request.size() > 3 && quint8(request.at(0)) == 0x0A && quint8(request.at(2)) == 0x01
        && (quint8(request.at(3)) == 0x02 || quint8(request.at(3)) == 0x03);
}

// The answer's map with `edit` applied.
QByteArray editAnswer(const QByteArray &answer, const std::function<void(QCborMap &)> &edit)
{
    // Only answers with status byte 0 carry a map. Error answers and empty ones pass unchanged.
    if (answer.isEmpty() || answer.at(0) != 0)
        return answer;
    QCborMap map = QCborValue::fromCbor(answer.mid(1)).toMap();
    edit(map);
    // The edited map is encoded again, with the success byte back in front.
    return QByteArray(1, '\0') + map.toCborValue().toCbor();
}

// One credential in the text form the python client prints for its "list" scenario, so the two
// lists can be compared as strings. Spaces in the display name become underscores to keep it one
// field.
QString line(const CredentialInfo &info)
{
    return QStringLiteral("CRED %1 %2 %3 %4 %5")
        .arg(info.rpId, info.userName, QString(info.displayName).replace(QLatin1Char(' '), QLatin1Char('_')),
            QString::fromLatin1(info.credentialId.toHex()), QString::fromLatin1(info.userHandle.toHex()));
}

// A paired world with a virtual authenticator behind the ring's FIDO service, a raw CTAP socket
// into the same authenticator for the python client, and one enumerator with a spy on each of its
// signals.
struct Rig
{
    World world;
    VirtualAuthenticator authenticator;
    // The handler, the rewriting handler and the raw socket all reach this one authenticator, so
    // passkeys python makes through the socket are the ones the enumerator lists over the ring's
    // FIDO service.
    vaxon::sim::FidoAuthenticatorHandler handler { &authenticator };
    RewritingHandler rewriting;
    vaxon::sim::RawCtapSocket raw { authenticator };
    bool listening = false;
    std::shared_ptr<CredentialEnumerator> enumerator;
    std::unique_ptr<QSignalSpy> complete, failed, deleted, deleteFailed, states;

    // The rewriting handler gets its inner handler before it is installed on the FIDO service.
    // Pairing is done before the enumerator is made.
    Rig()
    {
        authenticator.setApproveAtOnce(true);
        world.ring->setAuthenticated(true);
        rewriting.inner = &handler;
        world.server->fido()->setHandler(&rewriting);
        world.pairWithTheRing();
        enumerator = std::make_shared<CredentialEnumerator>(world.model.get(), &world.app, world.scanner.get());
        // The spies are attached right after the enumerator is made and before any operation
        // starts, so no signal is missed.
        complete = std::make_unique<QSignalSpy>(enumerator.get(), &CredentialEnumerator::enumerationComplete);
        failed = std::make_unique<QSignalSpy>(enumerator.get(), &CredentialEnumerator::enumerationFailed);
        deleted = std::make_unique<QSignalSpy>(enumerator.get(), &CredentialEnumerator::deletionComplete);
        deleteFailed = std::make_unique<QSignalSpy>(enumerator.get(), &CredentialEnumerator::deletionFailed);
        states = std::make_unique<QSignalSpy>(enumerator.get(), &CredentialEnumerator::stateUpdated);
    }

    // The spies go before the enumerator they watch. The enumerator is released before the world's
    // members are destroyed.
    ~Rig()
    {
        complete.reset();
        failed.reset();
        deleted.reset();
        deleteFailed.reset();
        states.reset();
        enumerator.reset();
        // Channels are deleted on the event loop, before the radio goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Counts terminal signals of every kind, so waitForOutcome(n) waits for the n-th finished
    // operation whatever its result. After a listing, a deletion is therefore awaited as outcome
    // 2.
    int outcomes() const
    {
        return int(complete->size() + failed->size() + deleted->size() + deleteFailed->size());
    }
    bool waitForOutcome(int count = 1)
    {
        return QTest::qWaitFor([&] { return outcomes() >= count; }, 60000);
    }

    // The raw socket is opened on the first call and kept for later ones. A failure comes back as
    // a one-line list, so a comparison against the expected output fails and shows why.
    QStringList python(const QString &scenario)
    {
        if (!listening && !(listening = raw.listen()))
            return { QStringLiteral("no socket") };
        bool ok = false;
        // The client is given the socket's port and the scenario name. The wait inside
        // runCtapClient spins the event loop, so the virtual authenticator can answer meanwhile.
        const QByteArray output = runCtapClient({ QString::number(raw.port()), scenario }, ok);
        if (!ok)
            return { QStringLiteral("python failed") };
        return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QList<CredentialInfo> lastList() const
    {
        // The list is the first argument of the latest enumerationComplete. Reading it back as
        // QList<CredentialInfo> needs the registration done in initTestCase.
        return complete->isEmpty() ? QList<CredentialInfo>() : complete->last().first().value<QList<CredentialInfo>>();
    }

    // The credential-management requests the ring received, by sub-command.
    int credentialManagementRequests(quint8 subCommand) const
    {
        // Counts recorded credential-management messages by the byte at offset 3. Unlike
        // isRpRequest, it does not check the key at offset 2.
        int count = 0;
        for (const QByteArray &message : world.server->fido()->messages())
            if (message.size() > 3 && quint8(message.at(0)) == 0x0A && quint8(message.at(3)) == subCommand)
                ++count;
        return count;
    }

    QString lastError() const
    {
        // A listing failure is reported ahead of a deletion failure. The result is empty when
        // neither happened.
        if (!failed->isEmpty())
            return failed->last().first().toString();
        return deleteFailed->isEmpty() ? QString() : deleteFailed->last().first().toString();
    }
};

// A sorted copy, for comparing lists whose order the two sides need not share.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestCredentialEnumerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsAndDeletesWhatPythonMade();
    void endOfTheRelyingPartyList_data();
    void endOfTheRelyingPartyList();
    void relyingPartyWithOnlyAHash();
    void failures_data();
    void failures();
};

void TestCredentialEnumerator::initTestCase()
{
    // Lets the spies hold the enumerationComplete list in a QVariant and lastList read it back.
    qRegisterMetaType<QList<CredentialInfo>>("QList<CredentialInfo>");
}

void TestCredentialEnumerator::listsAndDeletesWhatPythonMade()
{
    Rig rig;
    // Python's populate scenario must report two OK lines before the enumerator runs.
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    // Drops the messages python caused, so the request counts below see only the enumerator's
    // exchanges.
    rig.world.server->fido()->clearRecord();
    // The logger is captured only now, so the log check further down covers just the listing.
    const auto log = captureDefaultLogger();

    rig.enumerator->startListing();
    // Listing begins with a scan, so scanning is true at once and false again once the list is
    // complete.
    QVERIFY(rig.enumerator->isScanning());
    QVERIFY(rig.waitForOutcome());
    QVERIFY2(rig.failed->isEmpty(), qPrintable(rig.lastError()));
    const QList<CredentialInfo> credentials = rig.lastList();
    QCOMPARE(credentials.size(), 6);
    // Unless made protocol-1-only, the virtual authenticator ends up on protocol 2.
    QCOMPARE(rig.enumerator->pinUvAuthProtocol(), quint8(2));
    QVERIFY(!rig.enumerator->isScanning());
    QStringList ours;
    for (const CredentialInfo &info : credentials)
        ours << line(info);
    QStringList theirs = rig.python(QStringLiteral("list"));
    QCOMPARE(sorted(ours), sorted(theirs));
    QVERIFY(ours.filter(QStringLiteral("CRED example.org user2@example.org User_2 ")).size() == 1);

    // No more exchanges than python3-fido2 needs: one GetNextRP for two
    // relying parties, two GetNextCredential for three passkeys each.
    QCOMPARE(rig.credentialManagementRequests(0x02), 1);
    QCOMPARE(rig.credentialManagementRequests(0x03), 1);
    // One enumerateCredentialsBegin per relying party, two relying parties.
    QCOMPARE(rig.credentialManagementRequests(0x04), 2);
    QCOMPARE(rig.credentialManagementRequests(0x05), 4);
    QList<int> states;
    for (const auto &emitted : *rig.states)
        states << emitted.first().toInt();
    // The emitted states are compared as raw integers. The listing here and the deletion further
    // down differ only in the third value, 6 against 7.
    QCOMPARE(states, (QList<int> { 1, 5, 6, 8, 0 }));
    QCOMPARE(rig.enumerator->state(), State::Idle);
    // Nothing secret or personal reaches the log beyond names and sizes.
    for (const QString &logged : loggedLines(*log))
        QVERIFY2(!logged.contains(QString::fromLatin1(credentials.first().credentialId.toHex().left(16))),
            qPrintable(logged));

    // Deleting one leaves five, as python3-fido2 lists them.
    const CredentialInfo victim = credentials.at(1);
    // Cleared so the deletion's own state sequence can be compared on its own.
    rig.states->clear();
    rig.enumerator->startDeletion(victim.credentialId, victim.rpId);
    // The listing's completion already counts as one outcome, so the deletion is the second.
    QVERIFY(rig.waitForOutcome(2));
    QVERIFY2(rig.deleteFailed->isEmpty(), qPrintable(rig.lastError()));
    // deletionComplete carries the deleted id as hex text.
    QCOMPARE(rig.deleted->first().first().toString(), QString::fromLatin1(victim.credentialId.toHex()));
    // A successful deletion clears its target. A failed one keeps it, as failures() checks.
    QVERIFY(rig.enumerator->deletionCredentialId().isEmpty());
    states.clear();
    for (const auto &emitted : *rig.states)
        states << emitted.first().toInt();
    QCOMPARE(states, (QList<int> { 1, 5, 7, 8, 0 }));
    // Python reads the passkeys through the raw socket, apart from the enumerator's own view.
    theirs = rig.python(QStringLiteral("list"));
    QCOMPARE(theirs.size(), 5);
    QVERIFY(!theirs.contains(line(victim)));
}

void TestCredentialEnumerator::endOfTheRelyingPartyList_data()
{
    QTest::addColumn<bool>("withTotal");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("protocol1Only");
    QTest::addColumn<int>("getNextRequests");

    const int notAllowed = int(VirtualAuthenticator::RpListEnd::NotAllowed);
    const int noCredentials = int(VirtualAuthenticator::RpListEnd::NoCredentials);
    // getNextRequests is the expected count of GetNextRP requests. With totalRPs, the enumerator
    // stops after the one it needs for the second relying party. Without totalRPs, it asks once
    // more, and the authenticator ends the list the way the row name says.
    QTest::newRow("totalRPs given: no request past the last") << true << notAllowed << false << 1;
    QTest::newRow("no totalRPs, the list ends with 0x30") << false << notAllowed << false << 2;
    QTest::newRow("no totalRPs, the list ends with 0x2E") << false << noCredentials << false << 2;
    QTest::newRow("a protocol-1-only ring") << true << notAllowed << true << 1;
}

void TestCredentialEnumerator::endOfTheRelyingPartyList()
{
    QFETCH(bool, withTotal);
    QFETCH(int, end);
    QFETCH(bool, protocol1Only);
    QFETCH(int, getNextRequests);

    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    rig.authenticator.setRpListEnd(VirtualAuthenticator::RpListEnd(end));
    rig.authenticator.setProtocol1Only(protocol1Only);
    // Key 5 (totalRPs) is removed from both the begin and the GetNextRP answers. The enumerator
    // then cannot know the count and must learn the end from the authenticator.
    if (!withTotal) {
        rig.rewriting.rewrite = [](const QByteArray &request, const QByteArray &answer) {
            return isRpRequest(request) ? editAnswer(answer, [](QCborMap &map) { map.remove(5); }) : answer;
        };
    }
    rig.world.server->fido()->clearRecord();
    rig.enumerator->startListing();
    QVERIFY(rig.waitForOutcome());
    QVERIFY2(rig.failed->isEmpty(), qPrintable(rig.lastError()));
    // Whatever the ending, all six passkeys are still listed.
    QCOMPARE(rig.lastList().size(), 6);
    QCOMPARE(rig.credentialManagementRequests(0x03), getNextRequests);
    QCOMPARE(rig.enumerator->pinUvAuthProtocol(), quint8(protocol1Only ? 1 : 2));
    if (protocol1Only) {
        // Protocol 1 (03 01) carries 16-byte pinUvAuthParams (04 50).
        for (const QByteArray &message : rig.world.server->fido()->messages())
            if (quint8(message.at(0)) == 0x0A)
                QVERIFY(message.contains(QByteArray::fromHex("03010450")));
    }
}

void TestCredentialEnumerator::relyingPartyWithOnlyAHash()
{
    Rig rig;
    QCOMPARE(rig.python(QStringLiteral("populate")).filter(QStringLiteral("OK ")).size(), 2);
    // example.org's entry comes without its id.
    rig.rewriting.rewrite = [](const QByteArray &request, const QByteArray &answer) {
        if (!isRpRequest(request))
            return answer;
        return editAnswer(answer, [](QCborMap &map) {
            QCborMap rp = map.value(3).toMap();
            if (rp.value(QStringLiteral("id")).toString() == QLatin1String("example.org"))
                rp.remove(QStringLiteral("id"));
            map.insert(3, rp);
        });
    };
    rig.enumerator->startListing();
    QVERIFY(rig.waitForOutcome());
    QVERIFY2(rig.failed->isEmpty(), qPrintable(rig.lastError()));
    // The fallback id is "rp_" followed by the first 8 hex digits (4 bytes) of the SHA-256 of the
    // hidden id. It is computed here from the known rpId.
    const QString hashed = QStringLiteral("rp_")
        + QString::fromLatin1(
            QCryptographicHash::hash("example.org", QCryptographicHash::Sha256).toHex().left(8));
    QStringList rpIds;
    for (const CredentialInfo &info : rig.lastList())
        rpIds << info.rpId;
    rpIds.sort();
    // After sorting, the three example.com entries come before the three fallback ids, since "e"
    // sorts before "r".
    QCOMPARE(rpIds, (QStringList { "example.com", "example.com", "example.com", hashed, hashed, hashed }));
}

void TestCredentialEnumerator::failures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("deletion");

    // Errors are compared as exact texts, so a wording change in the enumerator breaks these rows.
    // The deletion row targets a 32-byte id that no passkey has, since nothing is populated in
    // this test.
    QTest::newRow("verification refused")
        << "refuse" << "User verification failed. Please ensure biometric/PIN is set up." << false;
    QTest::newRow("ring silent") << "silent" << "Operation timed out" << false;
    QTest::newRow("service discovery timeout") << "discovery" << "Device not found. Please try again." << false;
    QTest::newRow("no advertisement") << "no advertisement" << "Device not found. Please try again." << false;
    QTest::newRow("delete an unknown passkey") << "unknown" << "Failed to delete credential" << true;
}

void TestCredentialEnumerator::failures()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    QFETCH(bool, deletion);

    // Each situation's fault is set before the operation starts.
    Rig rig;
    if (situation == QLatin1String("refuse"))
        rig.authenticator.refuseNextUserStep(0x27);
    else if (situation == QLatin1String("silent"))
        rig.authenticator.setSilentNext();
    else if (situation == QLatin1String("discovery"))
        rig.world.server->fido()->faults().cccdNeverConfirmed = true;
    else if (situation == QLatin1String("no advertisement"))
        rig.world.ring->setAdvertising(false);

    if (deletion)
        rig.enumerator->startDeletion(QByteArray(32, '\x42'), QStringLiteral("example.com"));
    else
        rig.enumerator->startListing();

    // For the timeout situations, the test waits until the matching timer is armed, checks its
    // 30-second interval, and restarts it at 0. It then fires on the next event-loop turn instead
    // of after 30 s.
    if (situation == QLatin1String("silent")) {
        // The wait ends once GetInfo is the pending command, the one left unanswered.
        QTRY_COMPARE_WITH_TIMEOUT(rig.enumerator->pendingCommand(), int(CredentialManagement::GetInfo), 20000);
        QCOMPARE(rig.enumerator->operationTimer()->interval(), 30000);
        rig.enumerator->operationTimer()->start(0);
    } else if (situation == QLatin1String("discovery")) {
        // The discovery timer is found by object name as a child of the channel, so renaming it
        // breaks this case.
        QTRY_VERIFY_WITH_TIMEOUT(rig.enumerator->channel()
                && rig.enumerator->channel()->findChild<QTimer *>(QStringLiteral("FidoDiscoveryTimer"))
                && rig.world.server->isConnected(),
            20000);
        QTest::qWait(100);
        rig.enumerator->channel()->findChild<QTimer *>(QStringLiteral("FidoDiscoveryTimer"))->start(0);
    } else if (situation == QLatin1String("no advertisement")) {
        QTest::qWait(100);
        QVERIFY(rig.enumerator->isScanning());
        QCOMPARE(rig.enumerator->scanTimer()->interval(), 30000);
        rig.enumerator->scanTimer()->start(0);
    }
    // After any failure the enumerator must be fully reset: idle, not scanning, without a channel
    // and with both timers stopped.
    QVERIFY(rig.waitForOutcome());
    QCOMPARE(rig.lastError(), error);
    QCOMPARE(deletion ? rig.deleteFailed->size() : rig.failed->size(), 1);
    QVERIFY(rig.complete->isEmpty() && rig.deleted->isEmpty());
    QCOMPARE(rig.enumerator->state(), State::Idle);
    QVERIFY(!rig.enumerator->isScanning());
    QVERIFY(!rig.enumerator->channel());
    QVERIFY(!rig.enumerator->operationTimer()->isActive() && !rig.enumerator->scanTimer()->isActive());
    // A failed deletion keeps its target.
    QCOMPARE(rig.enumerator->deletionCredentialId().isEmpty(), !deletion);
    // The ring's server may see the disconnect after the failure signal, hence the polling check.
    QTRY_VERIFY(!rig.world.server->isConnected());
}

VAXON_ISOLATED_TEST_MAIN(TestCredentialEnumerator, QApplication, "VaxonTest")
#include "tst_credentialenumerator.moc"
