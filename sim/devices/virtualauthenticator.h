#pragma once

// The ring's FIDO authenticator: a CTAP 2.1 authenticator with one credential
// store for every way into the ring. It reads requests with Qt's CBOR classes
// and answers in canonical CTAP2 order; keys, signatures and the PIN/UV auth
// protocols run on mbedTLS. The finger is the user verification: an
// operation that needs the user waits for the finger on the sensor and a tap.

#include "authenticatorcrypto.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vaxon::sim {

struct RingProtocolState;

struct StoredCredential
{
    QByteArray id;
    QString rpId;
    QString rpName;
    QByteArray userId;
    QString userName;
    QString displayName;
    authcrypto::P256Key key;
    quint32 signCount = 0;
    bool resident = false;
    quint64 serial = 0; // creation order
};

class VirtualAuthenticator : public QObject
{
    Q_OBJECT

public:
    // CTAP status codes the authenticator answers with.
    enum Status : quint8 {
        Ok = 0x00,
        InvalidCommand = 0x01,
        InvalidParameter = 0x02,
        InvalidLength = 0x03,
        ChannelBusy = 0x06,
        CborUnexpectedType = 0x11,
        InvalidCbor = 0x12,
        MissingParameter = 0x14,
        CredentialExcluded = 0x19,
        UnsupportedAlgorithm = 0x26,
        OperationDenied = 0x27,
        UnsupportedOption = 0x2B,
        InvalidOption = 0x2C,
        KeepaliveCancel = 0x2D,
        NoCredentials = 0x2E,
        UserActionTimeout = 0x2F,
        NotAllowed = 0x30,
        PinInvalid = 0x31,
        PinBlocked = 0x32,
        PinAuthInvalid = 0x33,
        PinNotSet = 0x35,
        PuatRequired = 0x36,
        PinPolicyViolation = 0x37,
        InvalidSubcommand = 0x3E,
        UvInvalid = 0x3F,
        UnauthorizedPermission = 0x40,
    };

    // What the authenticator tells its framing while it works.
    enum class Activity { Idle, Processing, UpNeeded };
    // The answer to a request for the next RP after the last one: the ring
    // answers 0x2E, the standard asks for 0x30.
    enum class RpListEnd { NotAllowed, NoCredentials };

    static constexpr int UserActionLimitMs = 30000;
    static constexpr int MaxMessageSize = 1024;

    using Reply = std::function<void(const QByteArray &)>;

    explicit VirtualAuthenticator(QObject *parent = nullptr);
    ~VirtualAuthenticator() override;

    // One request: the command byte and its CBOR. The answer (status byte and
    // CBOR) goes to `reply`, at once or after the user acted.
    void request(const QByteArray &message, Reply reply);
    // Ends the running request with 0x2D.
    void cancel();
    bool busy() const { return bool(m_reply); }
    Activity activity() const { return m_activity; }

    // The user.
    void setFingerOnSensor(bool on);
    void tap();
    // Test switch: every user step is approved at once.
    void setApproveAtOnce(bool approve) { m_approveAtOnce = approve; }

    // PIN mode: for clients that demand a PIN, getInfo offers clientPin and
    // setPIN and getPinToken work.
    void setPinMode(bool on) { m_pinMode = on; }

    // A passkey (resident credential) the device already holds, as a
    // registration at that site would have left it.
    void addPasskey(const QString &rpId, const QString &rpName, const QString &userName, const QString &displayName);
    // The device's factory reset: every credential, the PIN and the session
    // (token, key agreement, open enumerations) are gone; a running request
    // ends as cancelled.
    void factoryReset();
    // Faults on demand.
    void failNextWith(quint8 status) { m_failNext = status; }
    void refuseNextUserStep(quint8 status) { m_refuseNext = status; }
    void setSilentNext() { m_silentNext = true; }
    void setAnswerDelayMs(int ms) { m_answerDelayMs = ms; }
    void setRpListEnd(RpListEnd end) { m_rpListEnd = end; }
    // An older authenticator: PIN/UV auth protocol 1 only (getInfo offers
    // [1], protocol 2 is refused with 0x02).
    void setProtocol1Only(bool only) { m_protocol1Only = only; }
    // A firmware that offers protocol 2 but answers the user-verification
    // token request under it with 0x02 (invalid parameter).
    void setProtocol2TokenRefused(bool refused) { m_protocol2TokenRefused = refused; }

    // What was received: the command byte and length of each request.
    struct Received
    {
        quint8 command;
        int length;
    };
    const QList<Received> &received() const { return m_received; }
    const QList<StoredCredential> &credentials() const { return m_credentials; }

    QTimer &userActionTimer() { return m_userTimer; }
    QTimer &answerTimer() { return m_answerTimer; }

    static QByteArray aaguid();

signals:
    void activityChanged(vaxon::sim::VirtualAuthenticator::Activity activity);

private:
    struct Outcome
    {
        quint8 status = Ok;
        std::optional<QCborMap> body;
    };
    using Step = std::function<Outcome()>;

    Outcome dispatch(quint8 command, const QCborMap &params, bool &deferred);
    Outcome makeCredential(const QCborMap &params, bool &deferred);
    Outcome getAssertion(const QCborMap &params, bool &deferred);
    Outcome getNextAssertion();
    Outcome getInfo() const;
    Outcome clientPin(const QCborMap &params, bool &deferred);
    Outcome credentialManagement(const QCborMap &params);
    Outcome assertionAt(int index);

    // Checks a pinUvAuthParam over `message` against the current token.
    quint8 checkToken(const QCborValue &protocol, const QCborValue &param, const QByteArray &message,
                      int permission, const QString &rpId);
    std::optional<QByteArray> sharedSecret(int protocol, const QCborValue &coseKey) const;
    Outcome issueToken(int protocol, const QByteArray &shared, int permissions, const QString &rpId);

    void awaitUser(Step afterApproval);
    void userApproved();
    void finish(const Outcome &outcome);
    void deliver(const QByteArray &bytes);
    void setActivity(Activity activity);

    QList<StoredCredential> m_credentials;
    quint64 m_nextSerial = 1;

    Reply m_reply;
    Step m_afterApproval;
    Activity m_activity = Activity::Idle;
    bool m_fingerOn = false;
    bool m_approveAtOnce = false;
    bool m_pinMode = false;
    bool m_protocol1Only = false;
    bool m_protocol2TokenRefused = false;

    std::optional<quint8> m_failNext;
    std::optional<quint8> m_refuseNext;
    bool m_silentNext = false;
    int m_answerDelayMs = 0;
    RpListEnd m_rpListEnd = RpListEnd::NotAllowed;
    QByteArray m_delayedAnswer;

    QTimer m_userTimer;
    QTimer m_answerTimer;
    QList<Received> m_received;

    // Key agreement, token and PIN.
    authcrypto::P256Key m_keyAgreement;
    QByteArray m_token;
    int m_tokenProtocol = 0;
    int m_tokenPermissions = 0;
    QString m_tokenRpId;
    bool m_tokenUserPresent = false;
    QByteArray m_pinHash;
    int m_pinRetries = 8;

    // getNextAssertion and the enumerations of credential management.
    QList<int> m_assertionQueue;
    int m_assertionNext = 0;
    QByteArray m_assertionClientDataHash;
    quint8 m_assertionFlags = 0;
    QStringList m_rpQueue;
    int m_rpNext = 0;
    QList<int> m_credentialQueue;
    int m_credentialNext = 0;
};

// The ring's APDU package hands FIDO requests (a CTAP command, or a U2F APDU
// with CLA 00) to the authenticator and keeps secure-element APDUs for the
// secure element.
void attachAuthenticator(RingProtocolState &state, VirtualAuthenticator &authenticator);

} // namespace vaxon::sim
