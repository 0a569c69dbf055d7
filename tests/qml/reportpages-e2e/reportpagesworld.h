#pragma once

// The world of the "reportpages-e2e" Quick Test area: the passkey page, the
// issue-report flow and the device logging page on the app's real objects.
// One virtual ring (its protocol, its FIDO service with an authenticator),
// the real scanner, channel, ring model and application, the passkey
// manager, the bug-report controller with its ring-log store, and the
// maker's local web services. "e2eWorld" lets a test act as the user and
// the outside world (the finger, the charger, the server's failures) and
// read what the ring and the services received.

#include "../../passkeys/passkeyworld.h"

#include "brain.h"
#include "controllers/bugreportcontroller.h"
#include "models/ringlogsqldatabase.h"
#include "services/makerwebservices.h"
#include "status.h"
#include "watchdog.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class QQmlEngine;
class TestAccountStore;

class ReportPagesWorld : public QObject
{
    Q_OBJECT

public:
    explicit ReportPagesWorld(QQmlEngine *engine);
    ~ReportPagesWorld() override;

    // Passkeys: python3-fido2 registers `each` passkeys at each of `rps`
    // relying parties; `passkeysOnTheRing` lists them as python3-fido2 does.
    Q_INVOKABLE bool makePasskeys(int rps, int each);
    Q_INVOKABLE QStringList passkeysOnTheRing();
    // The user: waits for the ring's request of a fingerprint, then touches.
    Q_INVOKABLE bool ringAwaitsTheUser() const;
    Q_INVOKABLE void touchTheSensor();
    Q_INVOKABLE void setAdministrator(bool admin);

    // The ring's physical state and firmware.
    Q_INVOKABLE void setOnCharger(bool on);
    Q_INVOKABLE void setAdvertising(bool on);
    Q_INVOKABLE void setSeAppletVersion(int bcd);
    Q_INVOKABLE void fillLog(int blocks);
    // The link drops after `chunks` answers with log bytes went out (0:
    // before the first byte, at the transfer's start).
    Q_INVOKABLE void dropLinkDuringLogTransfer(int chunks);
    // The ring drops its link instead of answering the next listing's first
    // request for a relying party's passkeys (its relying parties are read).
    Q_INVOKABLE void dropLinkMidListing();
    Q_INVOKABLE void setPaired(bool paired);
    // Some link to the ring is up (the protocol's or the FIDO service's).
    Q_INVOKABLE bool ringLinked() const;
    // Fires the passkey back end's connection timer (its 20 s search) now.
    Q_INVOKABLE bool fireConnectionTimer();

    // The support service refuses the `k`-th attachment from now on with
    // `status` and a body that is not JSON.
    Q_INVOKABLE void failAttachment(int k, int status);
    // "METHOD path" of every request the services received, in order.
    Q_INVOKABLE QStringList requestLog() const;
    // The file names of the attachments posted to the service from request
    // number `fromRequest` on, each read by Python's email parser from the
    // multipart body as it arrived.
    Q_INVOKABLE QStringList attachmentNamesByPython(int fromRequest) const;
    Q_INVOKABLE QString lastRequestKey() const;

    // A file of the user's, written in a folder of the world's; its URL.
    Q_INVOKABLE QUrl makeUserFile(const QString &name, const QByteArray &contents);

    // A TCP listener (netcat) on a free local port; its received text.
    Q_INVOKABLE int startListener();
    Q_INVOKABLE QString listenerText() const;
    Q_INVOKABLE void stopListener();
    // The persisted preference row as the sqlite3 shell reads the store file.
    Q_INVOKABLE QString storedPreferenceHex(const QString &key) const;

private:
    passkeytest::Rig m_rig;
    mutable vaxon::sim::MakerWebServices m_services;
    std::shared_ptr<TestAccountStore> m_account;
    Status m_status;
    vaxon::Watchdog m_watchdog;
    std::unique_ptr<Brain> m_brain;
    QTemporaryDir m_storeDir;
    std::shared_ptr<RingLogSqlDatabase> m_store;
    std::shared_ptr<BugReportController> m_bugReports;
    QObject *m_pairController = nullptr;
    QProcess m_listener;
    mutable QByteArray m_listenerText;
};
