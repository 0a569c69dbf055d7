#pragma once

// Lists and deletes the passkeys on the ring over its FIDO GATT service: waits
// for the bonded ring's advertisement from the scanner, connects the
// FIDO-over-BLE channel, obtains a credential-management token after the
// user's fingerprint, then enumerates relying parties and their credentials or
// deletes one. One CTAP request is outstanding at a time; every outcome is a
// signal, and the channel is closed after each.

#include "advertisement.h"
#include "bluetooth/lowenergychannelu2f.h"
#include "bluetooth/scanner.h"
#include "credentialinfo.h"
#include "ctap_crypto.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

class App;
namespace vaxon {
class Ring;
}

class CredentialEnumerator : public QObject,
                             public LowEnergyChannelU2FObserver,
                             public IScannerObserver,
                             public std::enable_shared_from_this<CredentialEnumerator>
{
    Q_OBJECT
public:
    static constexpr int kOperationTimeoutMs = 30000;
    static constexpr int kScanTimeoutMs = 30000;

    // Must be owned by a shared pointer: the channel holds the enumerator as
    // its observer. The scanner delivers the ring's advertisements.
    CredentialEnumerator(vaxon::Ring *ring, App *app, Scanner *scanner, QObject *parent = nullptr);
    ~CredentialEnumerator() override;

    // Start operations: the bonded ring is looked for, then the operation runs.
    void startListing();
    void startDeletion(const QByteArray &credentialId, const QString &rpId);

    State state() const { return m_state; }
    bool isScanning() const { return m_scanning; }
    quint8 pinUvAuthProtocol() const { return m_protocol; }
    int pendingCommand() const { return m_pendingCommand; }
    QList<CredentialInfo> credentials() const { return m_credentials; }
    QByteArray deletionCredentialId() const { return m_deleteCredentialId; }
    LowEnergyChannelU2F *channel() const { return m_channel.get(); }
    QTimer *operationTimer() { return &m_operationTimer; }
    QTimer *scanTimer() { return &m_scanTimer; }

    // LowEnergyChannelU2FObserver
    void deviceConnected() override;
    void deviceDisconnected() override;
    void deviceError(const QString &message) override;
    void deviceFrameReceived(const QByteArray &message) override;

    // IScannerObserver
    void scanner_ensured(bool available) override;
    void scanner_discovered(const Advertisement &advertisement) override;
    void scanner_discoverCanceled() override;

signals:
    void stateUpdated(State state);
    void enumerationComplete(QList<CredentialInfo> credentials);
    void enumerationFailed(QString error);
    void deletionComplete(QString credentialId);
    void deletionFailed(QString error);

public slots:
    void onTimeout();

private:
    void startOperation();
    void connectToRing(const Advertisement &advertisement);
    void setState(State state);
    void send(int command, const QByteArray &request);

    void handleGetInfoResponse(const QByteArray &message);
    void requestKeyAgreement();
    void handleKeyAgreementResponse(const QByteArray &message);
    void requestUVToken();
    void handleUVTokenResponse(const QByteArray &message);
    void handleEnumerateRPsResponse(const QByteArray &message);
    void startCredentialEnumeration(const QString &rpId, const QByteArray &rpIdHash);
    void nextRelyingParty();
    void handleEnumerateCredsResponse(const QByteArray &message);
    void startCredentialDeletion();
    void handleDeleteResponse(const QByteArray &message);
    void finishEnumerationSuccess();
    void finishWithError(const QString &text);
    void disconnectChannel();
    void stopScanner();
    void wipeSecrets();

    vaxon::Ring *m_ring;
    App *m_app;
    Scanner *m_scanner;
    std::shared_ptr<LowEnergyChannelU2F> m_channel;
    State m_state = State::Idle;
    QTimer m_operationTimer;
    QTimer m_scanTimer;
    vaxon::Address m_targetDevice;
    bool m_scanning = false;
    QByteArray m_pinUvAuthToken;
    quint8 m_protocol = 2;
    EcdhKeyPair m_keyPair;
    QByteArray m_aesKey;
    QList<CredentialInfo> m_credentials;
    QStringList m_rpQueue;
    QHash<QString, QByteArray> m_rpHashes;
    QString m_currentRp;
    int m_remaining = 0;
    // totalRPs of enumerateRPsBegin: how many GetNextRP requests remain; -1
    // when the device gave no count (the list then ends with a status).
    int m_rpsToRequest = -1;
    QByteArray m_deleteCredentialId;
    QString m_deleteRpId;
    int m_pendingCommand = CredentialManagement::NoRequest;
};
