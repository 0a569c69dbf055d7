#pragma once

// Lists and deletes the passkeys on the active ring over its standard FIDO
// GATT service, reached through the platform's GATT client. The ring is first
// found and vetted over its own protocol by a state-query connector (the
// secure-element applet version in its advertisement); that connection is
// then dropped and the FIDO channel opened to the same address.
//
// The class has four parts, one source file each: the link (search,
// connection, teardown; credentialmanager_winrt.cpp), the discovery of the
// FIDO service and its notifications (_discovery.cpp), the transfer of one
// CTAP message (_transfer.cpp) and the credential-management flow (_flow.cpp),
// plus the administrator operations (_admin.cpp).
//
// Platform objects belong to the instance under shared pointers. The link
// waits for some platform operations in nested event loops; every step after
// such a wait first checks that its connection is still the current one, so a
// disconnect during the wait leaves nothing dangling.

#include "advertisement.h"
#include "bluetooth/platform/fidogattlink.h"
#include "credentialinfo.h"
#include "ctap_crypto.h"
#include "passkeystatusreassembler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class App;
class StateQueryConnector;
namespace vaxon {
class Ring;
}

class CredentialManagerWinRT : public QObject
{
    Q_OBJECT
public:
    using CtapState = CredentialManagement::CtapState;

    // What runs after user verification.
    enum CredentialOperation
    {
        None = 0,
        Enumerate = 1,
        Delete = 2,
    };
    // Which iteration the enumeration answers belong to.
    enum EnumerationPhase
    {
        NoPhase = 0,
        RelyingParties = 1,
        Credentials = 2,
    };

    static constexpr int kConnectionTimeoutMs = 20000;
    static constexpr int kOperationTimeoutMs = 60000;
    static constexpr int kKeepAliveIntervalMs = 1000;
    static constexpr int kInitWriteWaitMs = 5000;
    static constexpr int kRxGapLimitMs = PasskeyStatusReassembler::kGapLimitMs;
    static constexpr int kSettleDelayMs = 300;
    static constexpr int kConnectedWaitMs = 2000;
    static constexpr int kAccessWaitMs = 5000;
    static constexpr int kDiscoveryWaitMs = 10000;
    static constexpr quint16 kMinimumControlPointLength = 20;

    CredentialManagerWinRT(vaxon::Ring *ring, App *app, QObject *parent = nullptr);
    ~CredentialManagerWinRT() override;

    // --- link ---
    void connectToDevice();
    void cancelEnumeration();
    void disconnect();
    // Frames one CTAP message (command byte and CBOR) into Control Point
    // writes; the answer comes back through processCtapResponse.
    void sendCtapCommand(const QByteArray &command, CtapState waitState);
    // One Status notification, on the GUI thread.
    void onStatusValueChanged(const QByteArray &buffer);

    // --- flow ---
    void startEnumeration();
    void deleteCredential(const QByteArray &credentialId, const QString &rpId);
    void requestGetInfo();
    void processCtapResponse(const QByteArray &response);

    // --- administrator rights ---
    bool isRunningAsAdministrator();
    void requestAdminPermissions();

    // --- what tests and the page observe ---
    State state() const { return m_state; }
    CtapState ctapState() const { return m_ctapState; }
    QString errorMessage() const { return m_errorMessage; }
    quint8 pinUvAuthProtocol() const { return m_pinUvAuthProtocol; }
    quint16 controlPointLength() const { return m_controlPointLength; }
    bool isScanning() const { return m_scanning; }
    bool hasSecrets() const;
    QByteArray platformPublicX() const { return m_publicX; }
    QTimer *connectionTimer() { return &m_connectionTimer; }
    QTimer *operationTimer() { return &m_operationTimer; }
    QTimer *keepAliveTimer() const { return m_keepAliveTimer; }
    QTimer *settleTimer() { return &m_settleTimer; }
    StateQueryConnector *stateQueryConnector() const { return m_stateQueryConnector.get(); }
    // The clock of the receive gap (milliseconds, monotonic); tests move it.
    void setClock(std::function<qint64()> clock) { m_rx.setClock(std::move(clock)); }
    // What ends this instance once the elevated one starts (quits the
    // application unless replaced).
    void setQuitFunction(std::function<void()> quit) { m_quit = std::move(quit); }

signals:
    void enumerationStarted();
    void enumerationCompleted(QList<CredentialInfo> credentials);
    void enumerationRPCredFinished(bool increment = true);
    void enumerationRPCredPulled(bool increment = true);
    void enumerationRPDiscovered(bool increment = true);
    void enumerationFailed(QString error);
    void deletionCompleted(QString credentialId);
    void deletionFailed(QString error);
    void stateUpdated(State state);
    void totalRPCountUpdated(int totalRPCount);
    void totalRPCredCountUpdated(int totalRPCredCount);

private slots:
    void onConnectionTimeout();
    void onOperationTimeout();

private:
    // --- link (credentialmanager_winrt.cpp) ---
    void setState(State state);
    void fail(const QString &text);
    void rebindRingConnector(vaxon::Ring *ring);
    void startScanningForDevice();
    void stopScanningForDevice();
    void _p_ringConnected(const Advertisement &advertisement);
    void connectToDeviceFromScan(quint64 address);
    void connectWithSession(quint64 generation);
    void onConnectionStatusChanged(vaxon::platform::BluetoothConnectionStatus status);
    void onDeviceConnected();
    void onDeviceDisconnected();
    void disconnectFromDevice();
    void clearPerConnection();
    // Waits in a nested event loop until `done` is set, at most limitMs;
    // `poll` (when given) is asked every pollMs instead of the flag. True
    // when done in time.
    bool boundedWait(const std::atomic<bool> &done, int limitMs, int pollMs = 10,
        const std::function<bool()> &poll = {});
    bool isCurrent(quint64 generation) const { return generation == m_linkGeneration && m_device; }

    // --- discovery (credentialmanager_winrt_discovery.cpp) ---
    void discoverFidoService();
    void onServiceDiscoveryCompleted();
    void discoverFidoCharacteristics();
    void onCharacteristicsDiscovered();
    void onSettleDelayElapsed();

    // --- transfer (credentialmanager_winrt_transfer.cpp) ---
    void resetRxState();
    bool admits(const QByteArray &command) const;
    void startKeepAlive();
    void stopKeepAlive();
    void completeResponse(const QByteArray &response);

    // --- flow (credentialmanager_winrt_flow.cpp) ---
    void handleGetInfoResponse(const QByteArray &payload);
    void requestKeyAgreement();
    void handleKeyAgreementResponse(const QByteArray &payload);
    void requestUVToken();
    void handleUVTokenResponse(const QByteArray &payload);
    void startRPEnumeration();
    void handleRPEnumerationResponse(const QByteArray &response);
    void processFoundRP(const QString &rpId, const QByteArray &rpIdHash);
    void advanceToNextRP(bool finished);
    void startCredentialEnumeration(const QString &rpId, const QByteArray &rpIdHash);
    void handleCredentialEnumerationResponse(const QByteArray &response);
    void sendDeleteCredentialCommand();
    void handleDeleteCredentialResponse(const QByteArray &response);
    bool makeKeyPair();
    QByteArray authParam(const QByteArray &message) const;
    void flowFailed(const QString &text);
    void dropSessionSecrets();

    // --- link members ---
    vaxon::Ring *m_ring;
    App *m_app;
    std::shared_ptr<StateQueryConnector> m_stateQueryConnector;
    QPointer<vaxon::Ring> m_connectorRing;
    State m_state = State::Idle;
    CtapState m_ctapState = CredentialManagement::NoRequest;
    QString m_errorMessage;
    QString m_macAddressText;
    QString m_deviceName;
    quint64 m_macAddress = 0;
    bool m_scanning = false;
    quint16 m_controlPointLength = kMinimumControlPointLength;
    QTimer m_connectionTimer;
    // Set from the platform's threads by Status notifications.
    std::shared_ptr<std::atomic<bool>> m_notificationReceived = std::make_shared<std::atomic<bool>>(false);
    quint64 m_connectionStatusRegistration = 0;
    quint64 m_valueChangedRegistration = 0;
    // Every teardown starts a new generation; waits and queued callbacks of
    // an older one end without effect.
    quint64 m_linkGeneration = 0;
    vaxon::platform::FidoGattDevicePtr m_device;
    vaxon::platform::FidoGattServicePtr m_fidoService;
    vaxon::platform::FidoGattCharacteristicPtr m_controlPoint;
    vaxon::platform::FidoGattCharacteristicPtr m_status;
    vaxon::platform::FidoGattCharacteristicPtr m_controlPointLengthCharacteristic;
    QTimer m_settleTimer;
    // The limit timer of the bounded wait that runs now, if any.
    QPointer<QTimer> m_waitLimit;

    // --- transfer members ---
    QTimer m_operationTimer;
    QTimer *m_keepAliveTimer = nullptr;
    QElapsedTimer m_monotonic;
    PasskeyStatusReassembler m_rx{[this] { return m_monotonic.elapsed(); }};
    std::function<void()> m_quit;

    // --- flow members ---
    CredentialOperation m_operation = None;
    bool m_responseProcessed = false;
    QByteArray m_lastResponse;
    EnumerationPhase m_phase = NoPhase;
    QByteArray m_privateKey;
    QByteArray m_publicX;
    QByteArray m_publicY;
    QByteArray m_sharedSecret;
    QByteArray m_aesKey;
    QByteArray m_hmacKey;
    QByteArray m_platformCoseKey;
    QByteArray m_pinUvAuthToken;
    quint8 m_pinUvAuthProtocol = 2;
    QStringList m_rpQueue;
    // The relying parties still to be received when the device gave their
    // count; -1 when it did not (the list then ends with a status).
    int m_rpsToRequest = -1;
    QHash<QString, QByteArray> m_rpIdHashes;
    QString m_currentRpId;
    int m_remainingCredentials = 0;
    QByteArray m_lastCredentialId;
    int m_repeatCount = 0;
    QList<CredentialInfo> m_credentials;
    QSet<QByteArray> m_seenCredentials;
    QByteArray m_deleteCredentialId;
    QString m_deleteRpId;
};
