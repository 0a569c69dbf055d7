/*
 * Emulates a CTAP2 authenticator in memory. request takes a command byte plus CBOR parameters and
 * answers through the given callback with a status byte, followed by a CBOR map on success.
 * Commands that need a touch park a step in m_afterApproval; tap, m_approveAtOnce or the user
 * timer later finish it, and finish may hold the answer back by m_answerDelayMs. Credentials, the
 * PIN hash, the PIN/UV token and the enumeration queues persist between requests, and any command
 * other than the matching follow-up clears the queue that follow-up would continue.
 */
#include "virtualauthenticator.h"


#include <QCborArray>
#include <QCborStreamReader>
#include <QPointer>
#include <QtEndian>

#include <algorithm>

namespace vaxon::sim {

namespace {

enum Command : quint8 {
    MakeCredential = 0x01,
    GetAssertion = 0x02,
    GetInfo = 0x04,
    ClientPin = 0x06,
    GetNextAssertion = 0x08,
    CredentialManagement = 0x0A,
};

enum Permission {
    PermMakeCredential = 0x01,
    PermGetAssertion = 0x02,
    PermCredentialManagement = 0x04,
};
// These are the only permission bits a token may carry; a token request asking for any other bit
// is refused with UnauthorizedPermission.
constexpr int SupportedPermissions = PermMakeCredential | PermGetAssertion | PermCredentialManagement;

constexpr quint8 FlagUp = 0x01;
constexpr quint8 FlagUv = 0x04;
constexpr quint8 FlagAttested = 0x40;

// Big-endian four-byte form used for the signature counter; for example, 258 becomes 00 00 01 02.
QByteArray be32(quint32 value)
{
    QByteArray out(4, 0);
    qToBigEndian(value, out.data());
    return out;
}

// Writes a P-256 public key under the COSE labels: 1 and 3 are key type and algorithm, -1 is the
// curve, and -2 and -3 are the x and y coordinates.
QCborMap coseKey(const authcrypto::P256Key &key, int alg)
{
    QCborMap map;
    map.insert(1, 2);
    map.insert(3, alg);
    map.insert(-1, 1);
    map.insert(-2, key.x);
    map.insert(-3, key.y);
    return map;
}

QCborMap credentialDescriptor(const QByteArray &id)
{
    QCborMap map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("type"), QStringLiteral("public-key"));
    return map;
}

QCborMap userEntity(const StoredCredential &credential)
{
    QCborMap map;
    map.insert(QStringLiteral("id"), credential.userId);
    if (!credential.userName.isEmpty())
        map.insert(QStringLiteral("name"), credential.userName);
    if (!credential.displayName.isEmpty())
        map.insert(QStringLiteral("displayName"), credential.displayName);
    return map;
}

QCborMap rpEntity(const StoredCredential &credential)
{
    QCborMap map;
    map.insert(QStringLiteral("id"), credential.rpId);
    if (!credential.rpName.isEmpty())
        map.insert(QStringLiteral("name"), credential.rpName);
    return map;
}

// An integer member, or `fallback` for any other type: Qt converts a
// floating-point value on the way, which is undefined for NaN and out-of-range
// values, and a float is no integer to a CTAP authenticator anyway.
qint64 integerOf(const QCborValue &value, qint64 fallback = -1)
{
    return value.isInteger() ? value.toInteger() : fallback;
}

// Arrays of different lengths are unequal at once; otherwise every byte is visited even after a
// mismatch, so the time taken depends on the length alone.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// The PIN/UV auth protocols 1 and 2 as the authenticator runs them.
struct PinProtocol
{
    int version;

    // Protocol 1 uses the SHA-256 of the ECDH secret as a single 32-byte key. Protocol 2 derives
    // two 32-byte HKDF keys with a zero salt and joins them, HMAC key first and AES key second;
    // aesKey and authenticate then split them.
    QByteArray kdf(const QByteArray &z) const
    {
        if (version == 1)
            return authcrypto::sha256(z);
        const QByteArray salt(32, 0);
        return authcrypto::hkdfSha256(salt, z, "CTAP2 HMAC key", 32)
            + authcrypto::hkdfSha256(salt, z, "CTAP2 AES key", 32);
    }
    QByteArray aesKey(const QByteArray &shared) const { return version == 1 ? shared : shared.mid(32); }
    // Protocol 1 encrypts with an all-zero IV; protocol 2 draws a random 16-byte IV and puts it in
    // front of the ciphertext, where decrypt expects to find it.
    std::optional<QByteArray> encrypt(const QByteArray &shared, const QByteArray &plain) const
    {
        if (version == 1)
            return authcrypto::aes256CbcEncrypt(aesKey(shared), QByteArray(16, 0), plain);
        const QByteArray iv = authcrypto::randomBytes(16);
        auto cipher = authcrypto::aes256CbcEncrypt(aesKey(shared), iv, plain);
        if (!cipher)
            return std::nullopt;
        return iv + *cipher;
    }
    std::optional<QByteArray> decrypt(const QByteArray &shared, const QByteArray &cipher) const
    {
        if (version == 1)
            return authcrypto::aes256CbcDecrypt(aesKey(shared), QByteArray(16, 0), cipher);
        if (cipher.size() < 16)
            return std::nullopt;
        return authcrypto::aes256CbcDecrypt(aesKey(shared), cipher.left(16), cipher.mid(16));
    }
    // The HMAC is keyed with the first 32 bytes, so protocol 2 uses only its HMAC half. Protocol 1
    // keeps the first 16 bytes of the MAC and protocol 2 keeps all 32.
    QByteArray authenticate(const QByteArray &key, const QByteArray &message) const
    {
        const QByteArray mac = authcrypto::hmacSha256(key.left(32), message);
        return version == 1 ? mac.left(16) : mac;
    }
    bool verify(const QByteArray &key, const QByteArray &message, const QByteArray &signature) const
    {
        return sameBytes(authenticate(key, message), signature);
    }
};

// Only the integers 1 and 2 name a protocol; 3, a negative number or a text "2" all give nullopt.
std::optional<PinProtocol> protocolOf(const QCborValue &value)
{
    if (!value.isInteger())
        return std::nullopt;
    const qint64 version = value.toInteger();
    if (version != 1 && version != 2)
        return std::nullopt;
    return PinProtocol{int(version)};
}

// Decodes the request's CBOR: one map and nothing after it.
std::optional<QCborMap> decodeParams(const QByteArray &cbor, quint8 &status)
{
    // An empty parameter part, as a command byte sent alone leaves, counts as an empty map.
    if (cbor.isEmpty())
        return QCborMap();
    QCborStreamReader reader(cbor);
    const QCborValue value = QCborValue::fromCbor(reader);
    // A map followed by any further byte fails here, as does a truncated one.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != cbor.size()) {
        status = VirtualAuthenticator::InvalidCbor;
        return std::nullopt;
    }
    if (!value.isMap()) {
        status = VirtualAuthenticator::CborUnexpectedType;
        return std::nullopt;
    }
    return value.toMap();
}

} // namespace

VirtualAuthenticator::VirtualAuthenticator(QObject *parent)
    : QObject(parent)
    , m_keyAgreement(authcrypto::P256Key::generate())
{
    // The user timer bounds the wait for a touch: on timeout the pending step is dropped and
    // UserActionTimeout is answered. The answer timer only releases an answer that finish has
    // delayed.
    m_userTimer.setObjectName(QStringLiteral("UserActionTimer"));
    m_userTimer.setSingleShot(true);
    m_userTimer.setInterval(UserActionLimitMs);
    connect(&m_userTimer, &QTimer::timeout, this, [this] {
        m_afterApproval = nullptr;
        finish({UserActionTimeout, std::nullopt});
    });
    m_answerTimer.setObjectName(QStringLiteral("AnswerDelayTimer"));
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] { deliver(std::exchange(m_delayedAnswer, QByteArray())); });
}

VirtualAuthenticator::~VirtualAuthenticator() = default;

QByteArray VirtualAuthenticator::aaguid()
{
    return QByteArray::fromHex("5a0e1c3f9b7d4e2a8c6f0b1d3e5a7c90");
}

void VirtualAuthenticator::setActivity(Activity activity)
{
    if (m_activity == activity)
        return;
    m_activity = activity;
    emit activityChanged(activity);
}

void VirtualAuthenticator::request(const QByteArray &message, Reply reply)
{
    // Every message is logged, even one that is turned away; an empty message is logged as command
    // 0 with length 0.
    m_received.append({message.isEmpty() ? quint8(0) : quint8(message.at(0)), int(message.size())});
    // A second request while one runs gets ChannelBusy at once and leaves the running request's
    // callback in place.
    if (busy()) {
        reply(QByteArray(1, char(ChannelBusy)));
        return;
    }
    m_reply = std::move(reply);
    setActivity(Activity::Processing);

    if (m_silentNext) {
        // Never answered; only a cancel ends the request.
        m_silentNext = false;
        return;
    }
    // An injected status answers before the message is even checked, and only once.
    if (m_failNext) {
        finish({std::exchange(m_failNext, std::nullopt).value(), std::nullopt});
        return;
    }
    if (message.isEmpty()) {
        finish({InvalidLength, std::nullopt});
        return;
    }
    // MaxMessageSize bounds the parameters; the extra one is the command byte.
    if (message.size() > MaxMessageSize + 1) {
        finish({InvalidLength, std::nullopt});
        return;
    }
    quint8 status = Ok;
    const auto params = decodeParams(message.mid(1), status);
    if (!params) {
        finish({status, std::nullopt});
        return;
    }
    const quint8 command = quint8(message.at(0));
    // Enumeration state survives only into its own follow-up command. A GetInfo between
    // GetAssertion and GetNextAssertion empties the queue, so the follow-up gets NotAllowed.
    if (command != GetNextAssertion) {
        m_assertionQueue.clear();
        m_assertionNext = 0;
    }
    if (command != CredentialManagement) {
        m_rpQueue.clear();
        m_credentialQueue.clear();
    }
    // Commands that wait for the user set deferred and return an empty Outcome. Their answer comes
    // later from userApproved or the user timer, so finishing here would answer twice.
    bool deferred = false;
    const Outcome outcome = dispatch(command, *params, deferred);
    if (!deferred)
        finish(outcome);
}

VirtualAuthenticator::Outcome VirtualAuthenticator::dispatch(quint8 command, const QCborMap &params, bool &deferred)
{
    switch (command) {
    case MakeCredential: return makeCredential(params, deferred);
    case GetAssertion: return getAssertion(params, deferred);
    case GetInfo: return getInfo();
    case ClientPin: return clientPin(params, deferred);
    case GetNextAssertion: return getNextAssertion();
    case CredentialManagement: return credentialManagement(params);
    default: return {InvalidCommand, std::nullopt};
    }
}

void VirtualAuthenticator::addPasskey(const QString &rpId, const QString &rpName, const QString &userName,
                                      const QString &displayName)
{
    StoredCredential credential;
    credential.rpId = rpId;
    credential.rpName = rpName;
    credential.userId = authcrypto::randomBytes(16);
    credential.userName = userName;
    credential.displayName = displayName;
    credential.resident = true;
    credential.id = authcrypto::randomBytes(32);
    credential.key = authcrypto::P256Key::generate();
    credential.serial = m_nextSerial++;
    m_credentials.append(credential);
}

void VirtualAuthenticator::cancel()
{
    // Does nothing unless a request is in progress. Otherwise both timers, the waiting step and
    // any delayed answer are dropped, and the request ends with KeepaliveCancel.
    if (!busy())
        return;
    m_userTimer.stop();
    m_answerTimer.stop();
    m_afterApproval = nullptr;
    m_delayedAnswer.clear();
    deliver(QByteArray(1, char(KeepaliveCancel)));
}

void VirtualAuthenticator::factoryReset()
{
    // Cancels first, so no waiting step can run against the cleared state. A new key agreement key
    // makes any shared secret a client still holds useless.
    cancel();
    m_credentials.clear();
    m_pinHash.clear();
    m_pinRetries = 8;
    m_token.clear();
    m_tokenProtocol = 0;
    m_tokenPermissions = 0;
    m_tokenRpId.clear();
    m_tokenUserPresent = false;
    m_keyAgreement = authcrypto::P256Key::generate();
    m_assertionQueue.clear();
    m_assertionNext = 0;
    m_assertionClientDataHash.clear();
    m_rpQueue.clear();
    m_rpNext = 0;
    m_credentialQueue.clear();
    m_credentialNext = 0;
}

void VirtualAuthenticator::setFingerOnSensor(bool on)
{
    m_fingerOn = on;
}

void VirtualAuthenticator::tap()
{
    // A tap counts only with a finger on the sensor and a step waiting; otherwise it is ignored.
    if (m_afterApproval && m_fingerOn)
        userApproved();
}

void VirtualAuthenticator::awaitUser(Step afterApproval)
{
    m_afterApproval = std::move(afterApproval);
    setActivity(Activity::UpNeeded);
    // Approving at once runs the step, and with it finish, before awaitUser returns. request does
    // not finish again, because every caller sets deferred before calling awaitUser.
    if (m_approveAtOnce) {
        userApproved();
        return;
    }
    m_userTimer.start();
}

void VirtualAuthenticator::userApproved()
{
    m_userTimer.stop();
    Step step = std::exchange(m_afterApproval, nullptr);
    setActivity(Activity::Processing);
    // An injected refusal replaces whatever the step would have answered, and the step is dropped
    // without running.
    if (m_refuseNext) {
        finish({std::exchange(m_refuseNext, std::nullopt).value(), std::nullopt});
        return;
    }
    if (step)
        finish(step());
}

void VirtualAuthenticator::finish(const Outcome &outcome)
{
    QByteArray bytes(1, char(outcome.status));
    // An error status goes out as the single status byte. A body is appended only to Ok, and only
    // when it is not empty, so a success without a map, such as setPIN's, is one byte too.
    if (outcome.status == Ok && outcome.body && !outcome.body->isEmpty())
        bytes += QCborValue(*outcome.body).toCbor();
    // With a delay set, the callback is kept until the answer timer delivers the bytes; a cancel
    // in that window answers KeepaliveCancel instead.
    if (m_answerDelayMs > 0) {
        m_delayedAnswer = bytes;
        m_answerTimer.start(m_answerDelayMs);
        return;
    }
    deliver(bytes);
}

void VirtualAuthenticator::deliver(const QByteArray &bytes)
{
    // The callback is taken out and the activity set to Idle before it runs, so it is called at
    // most once and sees the authenticator idle.
    Reply reply = std::exchange(m_reply, nullptr);
    setActivity(Activity::Idle);
    if (reply)
        reply(bytes);
}

VirtualAuthenticator::Outcome VirtualAuthenticator::getInfo() const
{
    QCborMap options;
    options.insert(QStringLiteral("rk"), true);
    options.insert(QStringLiteral("up"), true);
    options.insert(QStringLiteral("uv"), true);
    options.insert(QStringLiteral("credMgmt"), true);
    // clientPin is reported true only in PIN mode with a PIN already set; PIN mode without a PIN
    // reports false.
    options.insert(QStringLiteral("clientPin"), m_pinMode && !m_pinHash.isEmpty());
    options.insert(QStringLiteral("pinUvAuthToken"), true);

    QCborMap info;
    info.insert(1, QCborArray{QStringLiteral("FIDO_2_0"), QStringLiteral("FIDO_2_1")});
    info.insert(3, aaguid());
    info.insert(4, options);
    info.insert(5, MaxMessageSize);
    // Protocol 2 is listed before protocol 1 unless the authenticator is limited to protocol 1.
    info.insert(6, m_protocol1Only ? QCborArray{1} : QCborArray{2, 1});
    return {Ok, info};
}

// The checks run in a fixed order, so the first failure decides the status. They are: a missing or
// mistyped parameter, a missing or unusable protocol, then the MAC over message with the current
// token (which must come from the same protocol version), then the permission bit, then the
// relying party.
quint8 VirtualAuthenticator::checkToken(const QCborValue &protocolValue, const QCborValue &param,
                                        const QByteArray &message, int permission, const QString &rpId)
{
    if (!param.isByteArray())
        return param.isUndefined() ? PuatRequired : CborUnexpectedType;
    if (protocolValue.isUndefined())
        return MissingParameter;
    const auto protocol = protocolOf(protocolValue);
    if (!protocol || (m_protocol1Only && protocol->version != 1))
        return InvalidParameter;
    if (m_token.isEmpty() || protocol->version != m_tokenProtocol
        || !protocol->verify(m_token, message, param.toByteArray()))
        return PinAuthInvalid;
    if (!(m_tokenPermissions & permission))
        return UnauthorizedPermission;
    // A token bound to one relying party is refused for another. An unbound token is bound to the
    // first relying party it is used with: after a MakeCredential on rp A, it is refused for a
    // GetAssertion on rp B. Credential management passes an empty rp id and so neither checks nor
    // binds.
    if (!rpId.isEmpty() && !m_tokenRpId.isEmpty() && m_tokenRpId != rpId)
        return UnauthorizedPermission;
    if (m_tokenRpId.isEmpty() && !rpId.isEmpty())
        m_tokenRpId = rpId;
    return Ok;
}

VirtualAuthenticator::Outcome VirtualAuthenticator::makeCredential(const QCborMap &params, bool &deferred)
{
    // The parameter keys are 1 client data hash, 2 rp, 3 user and 4 algorithm list; every missing
    // one is reported before any wrong type.
    const QCborValue hash = params.value(1), rp = params.value(2), user = params.value(3), algs = params.value(4);
    if (hash.isUndefined() || rp.isUndefined() || user.isUndefined() || algs.isUndefined())
        return {MissingParameter, std::nullopt};
    if (!hash.isByteArray() || !rp.isMap() || !user.isMap() || !algs.isArray())
        return {CborUnexpectedType, std::nullopt};
    const QString rpId = rp.toMap().value(QStringLiteral("id")).toString();
    const QCborMap userMap = user.toMap();
    if (rpId.isEmpty() || !userMap.value(QStringLiteral("id")).isByteArray())
        return {MissingParameter, std::nullopt};

    // Only an ES256 (-7) public-key entry is accepted; an entry whose alg is not an integer counts
    // as 0 and never matches.
    bool es256 = false;
    for (const QCborValue &entry : algs.toArray()) {
        const QCborMap alg = entry.toMap();
        if (alg.value(QStringLiteral("type")).toString() == QLatin1String("public-key")
            && integerOf(alg.value(QStringLiteral("alg")), 0) == -7)
            es256 = true;
    }
    if (!es256)
        return {UnsupportedAlgorithm, std::nullopt};

    const QCborMap options = params.value(7).toMap();
    // An up set to false is refused, while an absent or true up is fine; an rk set to true makes
    // the credential resident.
    if (options.value(QStringLiteral("up")).isFalse())
        return {InvalidOption, std::nullopt};
    const bool resident = options.value(QStringLiteral("rk")).isTrue();

    bool tokenUsed = false;
    if (params.contains(8)) {
        const QCborValue param = params.value(8);
        if (param.isByteArray() && param.toByteArray().isEmpty()) {
            // A client asks the user to pick this authenticator.
            deferred = true;
            // After the touch the answer is always an error, so no credential is made: PinInvalid
            // when a PIN is set in PIN mode, otherwise PinNotSet.
            awaitUser([this] { return Outcome{m_pinMode && !m_pinHash.isEmpty() ? PinInvalid : PinNotSet, {}}; });
            return {};
        }
        const quint8 status = checkToken(params.value(9), param, hash.toByteArray(), PermMakeCredential, rpId);
        if (status != Ok)
            return {status, std::nullopt};
        tokenUsed = true;
    }

    // The exclude list is matched only against credentials of the same relying party, and a match
    // is reported only after the user has approved, inside create.
    bool excluded = false;
    for (const QCborValue &entry : params.value(5).toArray()) {
        const QByteArray id = entry.toMap().value(QStringLiteral("id")).toByteArray();
        excluded |= std::any_of(m_credentials.begin(), m_credentials.end(),
                                [&](const StoredCredential &c) { return c.id == id && c.rpId == rpId; });
    }

    StoredCredential credential;
    credential.rpId = rpId;
    credential.rpName = rp.toMap().value(QStringLiteral("name")).toString();
    credential.userId = userMap.value(QStringLiteral("id")).toByteArray();
    credential.userName = userMap.value(QStringLiteral("name")).toString();
    credential.displayName = userMap.value(QStringLiteral("displayName")).toString();
    credential.resident = resident;
    const QByteArray clientDataHash = hash.toByteArray();

    // Runs after approval, or at once when a token carries presence. The id, key and serial are
    // made only here, so a refused or timed-out request neither stores a credential nor uses up a
    // serial number.
    Step create = [this, credential, clientDataHash, excluded]() mutable -> Outcome {
        if (excluded)
            return {CredentialExcluded, std::nullopt};
        credential.id = authcrypto::randomBytes(32);
        credential.key = authcrypto::P256Key::generate();
        credential.serial = m_nextSerial++;
        if (credential.resident) {
            // One resident credential per account and relying party.
            m_credentials.erase(std::remove_if(m_credentials.begin(), m_credentials.end(),
                                               [&](const StoredCredential &c) {
                                                   return c.resident && c.rpId == credential.rpId
                                                       && c.userId == credential.userId;
                                               }),
                                m_credentials.end());
        }
        m_credentials.append(credential);

        // The attested credential data is the AAGUID, the id length as two big-endian bytes (32
        // gives 00 20), the id, then the COSE public key.
        const QByteArray credentialData = aaguid() + QByteArray(1, char(credential.id.size() >> 8))
            + QByteArray(1, char(credential.id.size() & 0xff)) + credential.id
            + QCborValue(coseKey(credential.key, -7)).toCbor();
        // The authenticator data is the SHA-256 of the rp id, the flags with user present,
        // verified and attested data set, the counter, then the credential data. The packed
        // statement signs it, together with the client data hash, using the new credential's own
        // key.
        const QByteArray authData = authcrypto::sha256(credential.rpId.toUtf8())
            + QByteArray(1, char(FlagUp | FlagUv | FlagAttested)) + be32(credential.signCount) + credentialData;
        QCborMap statement;
        statement.insert(QStringLiteral("alg"), -7);
        statement.insert(QStringLiteral("sig"), credential.key.sign(authData + clientDataHash));
        QCborMap answer;
        answer.insert(1, QStringLiteral("packed"));
        answer.insert(2, authData);
        answer.insert(3, statement);
        return {Ok, answer};
    };

    if (tokenUsed && m_tokenUserPresent) {
        // The token was granted after a finger check: that presence is used once.
        m_tokenUserPresent = false;
        return create();
    }
    deferred = true;
    awaitUser(create);
    return {};
}

VirtualAuthenticator::Outcome VirtualAuthenticator::getAssertion(const QCborMap &params, bool &deferred)
{
    const QCborValue rp = params.value(1), hash = params.value(2);
    if (rp.isUndefined() || hash.isUndefined())
        return {MissingParameter, std::nullopt};
    if (!rp.isString() || !hash.isByteArray())
        return {CborUnexpectedType, std::nullopt};
    const QString rpId = rp.toString();
    const QCborMap options = params.value(5).toMap();
    // up defaults to true; only an explicit false skips the touch, and then the assertion carries
    // no flags at all.
    const bool up = !options.value(QStringLiteral("up")).isFalse();

    bool tokenUsed = false;
    if (params.contains(6)) {
        const quint8 status = checkToken(params.value(7), params.value(6), hash.toByteArray(), PermGetAssertion, rpId);
        if (status != Ok)
            return {status, std::nullopt};
        tokenUsed = true;
    }

    // With no allow list, only resident credentials of the relying party match; with one, any
    // listed credential of that relying party matches, resident or not.
    QList<int> matches;
    const QCborArray allow = params.value(3).toArray();
    for (int i = 0; i < m_credentials.size(); ++i) {
        const StoredCredential &c = m_credentials.at(i);
        if (c.rpId != rpId)
            continue;
        if (allow.isEmpty()) {
            if (c.resident)
                matches.append(i);
            continue;
        }
        for (const QCborValue &entry : allow)
            if (entry.toMap().value(QStringLiteral("id")).toByteArray() == c.id)
                matches.append(i);
    }
    // Newest first.
    std::sort(matches.begin(), matches.end(),
              [this](int a, int b) { return m_credentials.at(a).serial > m_credentials.at(b).serial; });
    // With an allow list, only the newest match is answered: if serials 3 and 5 are both listed,
    // only 5 is returned. Without a list, both are queued with 5 first, and the first answer
    // carries the count 2 under key 5.
    if (!allow.isEmpty() && matches.size() > 1)
        matches = matches.mid(0, 1);

    const QByteArray clientDataHash = hash.toByteArray();
    // The queue and the client data hash are stored only when the step runs, so GetNextAssertion
    // has nothing to continue until the first assertion is out.
    Step sign = [this, matches, clientDataHash, up, allowed = !allow.isEmpty()]() -> Outcome {
        if (matches.isEmpty())
            return {NoCredentials, std::nullopt};
        m_assertionQueue = matches;
        m_assertionNext = 0;
        m_assertionClientDataHash = clientDataHash;
        m_assertionFlags = up ? quint8(FlagUp | FlagUv) : quint8(0);
        Outcome first = assertionAt(0);
        if (matches.size() > 1 && !allowed && first.body)
            first.body->insert(5, matches.size());
        return first;
    };
    // No touch is needed when up is false, or when a token granted after a finger check still
    // carries that presence; any use of a token here clears the presence mark.
    if (!up || (tokenUsed && m_tokenUserPresent)) {
        if (tokenUsed)
            m_tokenUserPresent = false;
        return sign();
    }
    deferred = true;
    awaitUser(sign);
    return {};
}

VirtualAuthenticator::Outcome VirtualAuthenticator::assertionAt(int index)
{
    // An index past the queue, or one no longer inside the credential list, answers NotAllowed.
    if (index >= m_assertionQueue.size() || m_assertionQueue.at(index) >= m_credentials.size())
        return {NotAllowed, std::nullopt};
    m_assertionNext = index + 1;
    StoredCredential &credential = m_credentials[m_assertionQueue.at(index)];
    // The counter rises before use, so each assertion of a credential carries a higher count than
    // the one before; the user entity is sent only for resident credentials.
    ++credential.signCount;
    const QByteArray authData = authcrypto::sha256(credential.rpId.toUtf8()) + QByteArray(1, char(m_assertionFlags))
        + be32(credential.signCount);
    QCborMap answer;
    answer.insert(1, credentialDescriptor(credential.id));
    answer.insert(2, authData);
    answer.insert(3, credential.key.sign(authData + m_assertionClientDataHash));
    if (credential.resident)
        answer.insert(4, userEntity(credential));
    return {Ok, answer};
}

VirtualAuthenticator::Outcome VirtualAuthenticator::getNextAssertion()
{
    // Continues from m_assertionNext, which assertionAt advances; once the queue is used up, the
    // answer is NotAllowed.
    if (m_assertionQueue.isEmpty() || m_assertionNext >= m_assertionQueue.size())
        return {NotAllowed, std::nullopt};
    return assertionAt(m_assertionNext);
}

std::optional<QByteArray> VirtualAuthenticator::sharedSecret(int protocol, const QCborValue &coseKeyValue) const
{
    const QCborMap key = coseKeyValue.toMap();
    // The platform key must carry key type 2 and curve 1, as coseKey writes them; anything else,
    // or a point that the ECDH step rejects, gives nullopt.
    if (integerOf(key.value(1)) != 2 || integerOf(key.value(-1)) != 1)
        return std::nullopt;
    const auto z = m_keyAgreement.sharedSecret(key.value(-2).toByteArray(), key.value(-3).toByteArray());
    if (!z)
        return std::nullopt;
    return PinProtocol{protocol}.kdf(*z);
}

VirtualAuthenticator::Outcome VirtualAuthenticator::issueToken(int protocol, const QByteArray &shared, int permissions,
                                                               const QString &rpId)
{
    // A new token replaces any earlier one along with its permissions and binding; an empty rpId
    // leaves it unbound until checkToken binds it at its first use.
    m_token = authcrypto::randomBytes(32);
    m_tokenProtocol = protocol;
    m_tokenPermissions = permissions;
    m_tokenRpId = rpId;
    const auto encrypted = PinProtocol{protocol}.encrypt(shared, m_token);
    if (!encrypted)
        return {InvalidParameter, std::nullopt};
    QCborMap answer;
    answer.insert(2, *encrypted);
    return {Ok, answer};
}

VirtualAuthenticator::Outcome VirtualAuthenticator::clientPin(const QCborMap &params, bool &deferred)
{
    const QCborValue protocolValue = params.value(1), subCommand = params.value(2);
    if (protocolValue.isUndefined() || subCommand.isUndefined())
        return {MissingParameter, std::nullopt};
    const auto protocol = protocolOf(protocolValue);
    if (!protocol || (m_protocol1Only && protocol->version != 1))
        return {InvalidParameter, std::nullopt};

    // The shared secret is derived only by the subcommands that call this, and only when parameter
    // 3 is present.
    const auto shared = [&]() -> std::optional<QByteArray> {
        return params.contains(3) ? sharedSecret(protocol->version, params.value(3)) : std::nullopt;
    };
    const bool pinSet = !m_pinHash.isEmpty();

    switch (integerOf(subCommand)) {
    case 0x01: { // getPINRetries
        QCborMap answer;
        answer.insert(3, m_pinRetries);
        return {Ok, answer};
    }
    case 0x02: { // getKeyAgreement
        QCborMap answer;
        answer.insert(1, coseKey(m_keyAgreement, -25));
        return {Ok, answer};
    }
    case 0x03: { // setPIN
        if (!m_pinMode)
            return {UnsupportedOption, std::nullopt};
        if (pinSet)
            return {NotAllowed, std::nullopt};
        // Needs the platform key (3), the MAC (4) and the encrypted new PIN (5); the MAC is
        // checked over the encrypted PIN before anything is decrypted.
        if (!params.contains(3) || !params.contains(4) || !params.contains(5))
            return {MissingParameter, std::nullopt};
        const auto secret = shared();
        if (!secret)
            return {InvalidParameter, std::nullopt};
        const QByteArray newPinEnc = params.value(5).toByteArray();
        if (!protocol->verify(*secret, newPinEnc, params.value(4).toByteArray()))
            return {PinAuthInvalid, std::nullopt};
        const auto padded = protocol->decrypt(*secret, newPinEnc);
        // The decrypted block must be at least 64 bytes, and the PIN runs to its first zero byte.
        // "1234" padded with zeros to 64 bytes gives a 4-byte PIN; fewer than 4 or more than 63
        // bytes break the policy.
        if (!padded || padded->size() < 64)
            return {PinPolicyViolation, std::nullopt};
        const QByteArray pin = padded->left(padded->indexOf('\0') < 0 ? padded->size() : padded->indexOf('\0'));
        if (pin.size() < 4 || pin.size() > 63)
            return {PinPolicyViolation, std::nullopt};
        // Only the first 16 bytes of the PIN's SHA-256 are kept, and later PIN checks compare
        // against them.
        m_pinHash = authcrypto::sha256(pin).left(16);
        m_pinRetries = 8;
        return {Ok, std::nullopt};
    }
    case 0x05:   // getPinToken
    case 0x09: { // getPinUvAuthTokenUsingPinWithPermissions
        if (!m_pinMode)
            return {UnsupportedOption, std::nullopt};
        if (!pinSet)
            return {PinNotSet, std::nullopt};
        if (m_pinRetries <= 0)
            return {PinBlocked, std::nullopt};
        if (!params.contains(3) || !params.contains(6))
            return {MissingParameter, std::nullopt};
        const bool withPermissions = integerOf(subCommand) == 0x09;
        if (withPermissions && !params.contains(9))
            return {MissingParameter, std::nullopt};
        // getPinToken always grants MakeCredential and GetAssertion. The permissions form reads
        // the permissions from key 9, where 0 or a non-integer is invalid and a bit outside the
        // supported three, such as 0x08, is unauthorised.
        const int permissions = withPermissions ? int(integerOf(params.value(9), 0)) : PermMakeCredential | PermGetAssertion;
        if (withPermissions && permissions == 0)
            return {InvalidParameter, std::nullopt};
        if (permissions & ~SupportedPermissions)
            return {UnauthorizedPermission, std::nullopt};
        const auto secret = shared();
        if (!secret)
            return {InvalidParameter, std::nullopt};
        const auto pinHash = protocol->decrypt(*secret, params.value(6).toByteArray());
        // A wrong PIN costs a retry and replaces the key agreement key, so the client must fetch a
        // new key before trying again; with 1 retry left, a miss gives PinBlocked.
        if (!pinHash || !sameBytes(pinHash->left(16), m_pinHash)) {
            --m_pinRetries;
            m_keyAgreement = authcrypto::P256Key::generate();
            return {m_pinRetries <= 0 ? PinBlocked : PinInvalid, std::nullopt};
        }
        // A right PIN restores 8 retries. The token is not marked user present, so commands that
        // use it still wait for a touch.
        m_pinRetries = 8;
        Outcome token = issueToken(protocol->version, *secret, permissions, params.value(10).toString());
        m_tokenUserPresent = false;
        return token;
    }
    case 0x06: { // getPinUvAuthTokenUsingUvWithPermissions
        if (m_protocol2TokenRefused && protocol->version == 2)
            return {InvalidParameter, std::nullopt};
        if (!params.contains(3) || !params.contains(9))
            return {MissingParameter, std::nullopt};
        const int permissions = int(integerOf(params.value(9), 0));
        if (permissions == 0)
            return {InvalidParameter, std::nullopt};
        if (permissions & ~SupportedPermissions)
            return {UnauthorizedPermission, std::nullopt};
        const QString rpId = params.value(10).toString();
        // A token meant for MakeCredential or GetAssertion must name its relying party here.
        if ((permissions & (PermMakeCredential | PermGetAssertion)) && rpId.isEmpty())
            return {MissingParameter, std::nullopt};
        const auto secret = shared();
        if (!secret)
            return {InvalidParameter, std::nullopt};
        deferred = true;
        // The token is issued only after the touch and is marked user present, so the next
        // MakeCredential or GetAssertion that uses it can skip its own touch once.
        awaitUser([this, version = protocol->version, secret = *secret, permissions, rpId] {
            Outcome token = issueToken(version, secret, permissions, rpId);
            m_tokenUserPresent = true;
            return token;
        });
        return {};
    }
    default:
        return {InvalidSubcommand, std::nullopt};
    }
}

VirtualAuthenticator::Outcome VirtualAuthenticator::credentialManagement(const QCborMap &params)
{
    const QCborValue subCommand = params.value(1);
    if (!subCommand.isInteger())
        return {MissingParameter, std::nullopt};
    const int sub = int(integerOf(subCommand));
    const QCborValue subParams = params.value(2);
    // The MAC covers the subcommand byte, followed by the CBOR of its parameters when they are a
    // map; getCredsMetadata without parameters authenticates the single byte 01.
    QByteArray message(1, char(sub));
    if (subParams.isMap())
        message += subParams.toCbor();
    const auto authorise = [&]() -> quint8 {
        return checkToken(params.value(3), params.value(4), message, PermCredentialManagement, QString());
    };
    // The next item of an enumeration may come with or without a pinUvAuthParam.
    const auto authoriseNext = [&]() -> quint8 { return params.contains(4) ? authorise() : quint8(Ok); };

    // Indices into m_credentials of the resident credentials, in storage order.
    const auto residents = [this] {
        QList<int> list;
        for (int i = 0; i < m_credentials.size(); ++i)
            if (m_credentials.at(i).resident)
                list.append(i);
        return list;
    };
    // The rp entity is taken from the first resident credential of that relying party; key 4
    // carries the SHA-256 of the rp id.
    const auto rpAnswer = [this](const QString &rpId) {
        QCborMap answer;
        for (const StoredCredential &c : m_credentials)
            if (c.resident && c.rpId == rpId) {
                answer.insert(3, rpEntity(c));
                break;
            }
        answer.insert(4, authcrypto::sha256(rpId.toUtf8()));
        return answer;
    };
    // total is given only with the first credential of an enumeration.
    const auto credentialAnswer = [this](int index, std::optional<qsizetype> total) {
        const StoredCredential &c = m_credentials.at(index);
        QCborMap answer;
        answer.insert(6, userEntity(c));
        answer.insert(7, credentialDescriptor(c.id));
        answer.insert(8, coseKey(c.key, -7));
        if (total)
            answer.insert(9, *total);
        answer.insert(10, 1); // credProtect: userVerificationOptional
        return answer;
    };

    switch (sub) {
    case 0x01: { // getCredsMetadata
        if (const quint8 status = authorise(); status != Ok)
            return {status, std::nullopt};
        QCborMap answer;
        answer.insert(1, residents().size());
        // The remaining room is 50 minus the residents, never below 0; 3 residents leave 47.
        answer.insert(2, std::max<qsizetype>(0, 50 - residents().size()));
        return {Ok, answer};
    }
    case 0x02: { // enumerateRPsBegin
        if (const quint8 status = authorise(); status != Ok)
            return {status, std::nullopt};
        m_rpQueue.clear();
        for (int index : residents())
            if (!m_rpQueue.contains(m_credentials.at(index).rpId))
                m_rpQueue.append(m_credentials.at(index).rpId);
        if (m_rpQueue.isEmpty())
            return {NoCredentials, std::nullopt};
        // The first relying party is answered here, with the total under key 5, so the cursor
        // starts at 1.
        m_rpNext = 1;
        QCborMap answer = rpAnswer(m_rpQueue.first());
        answer.insert(5, m_rpQueue.size());
        return {Ok, answer};
    }
    case 0x03: { // enumerateRPsGetNextRP
        if (const quint8 status = authoriseNext(); status != Ok)
            return {status, std::nullopt};
        // Running past the end answers NoCredentials or NotAllowed, as m_rpListEnd selects.
        if (m_rpNext >= m_rpQueue.size())
            return {m_rpListEnd == RpListEnd::NoCredentials ? NoCredentials : NotAllowed, std::nullopt};
        return {Ok, rpAnswer(m_rpQueue.at(m_rpNext++))};
    }
    case 0x04: { // enumerateCredentialsBegin
        if (!subParams.isMap() || !subParams.toMap().value(1).isByteArray())
            return {MissingParameter, std::nullopt};
        if (const quint8 status = authorise(); status != Ok)
            return {status, std::nullopt};
        // Credentials are matched by hashing each resident's rp id and comparing the result with
        // the given hash.
        const QByteArray rpIdHash = subParams.toMap().value(1).toByteArray();
        m_credentialQueue.clear();
        for (int index : residents())
            if (authcrypto::sha256(m_credentials.at(index).rpId.toUtf8()) == rpIdHash)
                m_credentialQueue.append(index);
        if (m_credentialQueue.isEmpty())
            return {NoCredentials, std::nullopt};
        m_credentialNext = 1;
        return {Ok, credentialAnswer(m_credentialQueue.first(), m_credentialQueue.size())};
    }
    case 0x05: { // enumerateCredentialsGetNextCredential
        if (const quint8 status = authoriseNext(); status != Ok)
            return {status, std::nullopt};
        if (m_credentialNext >= m_credentialQueue.size())
            return {NotAllowed, std::nullopt};
        return {Ok, credentialAnswer(m_credentialQueue.at(m_credentialNext++), std::nullopt)};
    }
    case 0x06: { // deleteCredential
        if (!subParams.isMap() || !subParams.toMap().value(2).isMap())
            return {MissingParameter, std::nullopt};
        if (const quint8 status = authorise(); status != Ok)
            return {status, std::nullopt};
        // Only a resident credential can be deleted; it is found by the id in the descriptor under
        // key 2.
        const QByteArray id = subParams.toMap().value(2).toMap().value(QStringLiteral("id")).toByteArray();
        const auto found = std::find_if(m_credentials.begin(), m_credentials.end(),
                                        [&](const StoredCredential &c) { return c.resident && c.id == id; });
        if (found == m_credentials.end())
            return {NoCredentials, std::nullopt};
        m_credentials.erase(found);
        return {Ok, std::nullopt};
    }
    default:
        return {InvalidSubcommand, std::nullopt};
    }
}

} // namespace vaxon::sim
