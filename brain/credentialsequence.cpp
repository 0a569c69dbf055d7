/*
 * Builds the request bytes for each step of a credential-management session and parses the
 * device's answers to those steps. Requests go through the CtapCbor builders. Each request sent
 * after the token is obtained carries a pinUvAuthParam, which param computes over the sub-command
 * byte followed by the same encoded parameter map the request sends. Answers are a status byte and
 * then a CBOR map. Most readers walk that map with forEachEntry, keeping the keys they want,
 * stepping over the rest, and failing the whole answer when any entry cannot be read. readInfo
 * instead decodes the map in one piece, while completeRp and chooseProtocol post-process what the
 * readers return.
 */
#include "credentialsequence.h"

#include "ctap_cbor.h"
#include "QCrypto.h"

#include <QCryptographicHash>

#include <functional>

namespace CredentialSequence {

namespace {

// CBOR major type of a map, checked against the head of the answer's top-level value.
constexpr quint8 MapType = 5;

// Credential-management sub-commands.
constexpr quint8 EnumerateRPsBegin = 0x02;
constexpr quint8 EnumerateRPsGetNext = 0x03;
constexpr quint8 EnumerateCredentialsBegin = 0x04;
constexpr quint8 EnumerateCredentialsGetNext = 0x05;
constexpr quint8 DeleteCredential = 0x06;

// ClientPIN sub-commands.
constexpr quint8 GetKeyAgreement = 0x02;
constexpr quint8 GetTokenUsingUvWithPermissions = 0x06;

// The authenticated message is the sub-command byte followed by the encoded parameters, or the
// byte alone when there are none. Callers pass CtapCbor::encodeMap of the same IntMap that goes
// into the request, so both byte sequences match.
QByteArray param(const QByteArray &token, quint8 subCommand, const QByteArray &subCommandParams, quint8 protocol)
{
    return CtapCrypto::pinUvAuthParam(token, QByteArray(1, char(subCommand)) + subCommandParams, protocol);
}

// A text-key map holding the id as a byte string and the type as the text "public-key". It is used
// as the value of parameter key 2 in the delete request.
QByteArray credentialDescriptor(const QByteArray &credentialId)
{
    return CtapCbor::encodeMapStringKeys({ { QStringLiteral("id"), CtapCbor::encodeByteString(credentialId) },
        { QStringLiteral("type"), CtapCbor::encodeTextString(QStringLiteral("public-key")) } });
}

// Walks the answer's map from after the status byte, one entry at a time.
// `entry` reads the value at `position` and leaves it after the value. False
// when the map, a key head or a value cannot be read.
bool forEachEntry(const QByteArray &answer, const std::function<bool(qint64 key, int &position)> &entry)
{
    // Position 1 skips the status byte, so an empty or one-byte answer fails at the header read.
    int position = 1;
    quint8 major = 0;
    quint64 count = 0;
    if (!CtapCbor::decodeHeader(answer, position, major, count) || major != MapType)
        return false;
    // Every entry takes at least two bytes: the count is only a loop bound.
    for (quint64 index = 0; index < count; ++index) {
        quint8 keyType = 0;
        quint64 argument = 0;
        // Only integer keys are accepted: major 0 gives key n and major 1 gives -1 - n. For
        // example, a head of 0x21 (major 1, argument 1) gives key -2. A text key, or an argument
        // above INT_MAX, fails the answer.
        if (!CtapCbor::decodeHeader(answer, position, keyType, argument) || keyType > 1 || argument > 0x7FFFFFFF)
            return false;
        const qint64 key = keyType == 0 ? qint64(argument) : -1 - qint64(argument);
        const int before = position;
        // The callback must move past its value and stay inside the answer. A callback that
        // consumed nothing would leave the next key read pointing at a value.
        if (!entry(key, position) || position <= before || position > answer.size())
            return false;
    }
    return true;
}

// A string's declared length must fit in what arrived.
bool stringFits(const QByteArray &answer, int position)
{
    // position is taken by value, so this check never moves the caller's cursor. Heads that are
    // not byte or text strings pass unchecked, and an unreadable head fails.
    quint8 major = 0;
    quint64 length = 0;
    if (!CtapCbor::decodeHeader(answer, position, major, length))
        return false;
    return (major != 2 && major != 3) || length <= quint64(answer.size() - position);
}

// Steps over one value of any type decodeValue supports. Failure shows as the position not
// advancing, so a float, a tag or an unreadable head fails the whole answer.
bool skipValue(const QByteArray &answer, int &position)
{
    if (!stringFits(answer, position))
        return false;
    const int before = position;
    CtapCbor::decodeValue(answer, position);
    return position > before;
}

bool readTextMap(const QByteArray &answer, int &position, QVariantMap &map)
{
    return CtapCbor::decodeMapStringKeys(answer, position, map);
}

bool readByteString(const QByteArray &answer, int &position, QByteArray &value)
{
    // Only a byte string is accepted; a text string or an integer in its place fails the answer,
    // and value is left untouched.
    if (!stringFits(answer, position))
        return false;
    const QVariant read = CtapCbor::decodeValue(answer, position);
    if (read.typeId() != QMetaType::QByteArray)
        return false;
    value = read.toByteArray();
    return true;
}

bool readUnsigned(const QByteArray &answer, int &position, std::optional<quint64> &value)
{
    // A negative integer or any other type fails. The optional is set only on success, so an
    // absent key leaves it empty.
    const QVariant read = CtapCbor::decodeValue(answer, position);
    if (read.typeId() != QMetaType::ULongLong)
        return false;
    value = read.toULongLong();
    return true;
}

} // namespace

QByteArray getInfoRequest()
{
    // A single command byte with no parameter map.
    return QByteArray(1, '\x04');
}

QByteArray keyAgreementRequest(quint8 protocol)
{
    // Because the protocol is given at key 1, buildClientPinRequest keeps it instead of its
    // default and adds the sub-command at key 2.
    return CtapCbor::buildClientPinRequest(GetKeyAgreement, { { 1, CtapCbor::encodeUnsigned(protocol) } });
}

QByteArray uvTokenRequest(quint8 protocol, const EcdhKeyPair &keyPair)
{
    // Key 1 holds the protocol, key 3 the public half of keyPair as a COSE key, and key 9 the
    // permission bits; the builder puts the sub-command at key 2.
    return CtapCbor::buildClientPinRequest(GetTokenUsingUvWithPermissions,
        { { 1, CtapCbor::encodeUnsigned(protocol) }, { 3, CtapCrypto::encodeCosePublicKey(keyPair) },
            { 9, CtapCbor::encodeUnsigned(CredentialManagementPermission) } });
}

QByteArray enumerateRPsBeginRequest(const QByteArray &token, quint8 protocol)
{
    // With no parameters, the auth param covers only the sub-command byte and the request carries
    // no key 2.
    return CtapCbor::buildCredentialManagementRequest(
        EnumerateRPsBegin, {}, param(token, EnumerateRPsBegin, {}, protocol), protocol);
}

QByteArray enumerateRPsGetNextRequest(const QByteArray &token, quint8 protocol)
{
    // Same shape as the Begin request, differing only in the sub-command byte, both inside the
    // request and in the authenticated message.
    return CtapCbor::buildCredentialManagementRequest(
        EnumerateRPsGetNext, {}, param(token, EnumerateRPsGetNext, {}, protocol), protocol);
}

QByteArray enumerateCredentialsBeginRequest(const QByteArray &rpIdHash, const QByteArray &token, quint8 protocol)
{
    // The same IntMap is encoded here for the auth param and again inside the builder for key 2,
    // so the authenticated bytes equal the bytes that are sent.
    const CtapCbor::IntMap params { { 1, CtapCbor::encodeByteString(rpIdHash) } };
    return CtapCbor::buildCredentialManagementRequest(EnumerateCredentialsBegin, params,
        param(token, EnumerateCredentialsBegin, CtapCbor::encodeMap(params), protocol), protocol);
}

QByteArray enumerateCredentialsGetNextRequest(const QByteArray &token, quint8 protocol)
{
    return CtapCbor::buildCredentialManagementRequest(
        EnumerateCredentialsGetNext, {}, param(token, EnumerateCredentialsGetNext, {}, protocol), protocol);
}

QByteArray deleteCredentialRequest(const QByteArray &credentialId, const QByteArray &token, quint8 protocol)
{
    // Parameter key 2 holds the credential descriptor. buildDeleteCredentialRequest then cuts the
    // auth param to the length for the protocol.
    const CtapCbor::IntMap params { { 2, credentialDescriptor(credentialId) } };
    return CtapCbor::buildDeleteCredentialRequest(
        params, param(token, DeleteCredential, CtapCbor::encodeMap(params), protocol), protocol);
}

std::optional<Info> readInfo(const QByteArray &answer)
{
    // Read whole: getInfo carries booleans and nested maps that the
    // one-entry reader does not need to know.
    int position = 1;
    const QVariant value = CtapCbor::decodeValue(answer, position);
    // Anything but a decoded integer-key map gives nullopt, and so does an answer that cannot be
    // read at all.
    if (!value.canConvert<CtapCbor::DecodedMap>() || value.typeId() != qMetaTypeId<CtapCbor::DecodedMap>())
        return std::nullopt;
    const CtapCbor::DecodedMap map = value.value<CtapCbor::DecodedMap>();
    Info info;
    const QVariant protocols = map.value(0x06);
    // pinUvAuthProtocols stays unset when key 0x06 is missing or is not an array. Non-integer
    // items are dropped, so an array of 2 and "x" gives {2}.
    if (protocols.typeId() == QMetaType::QVariantList) {
        QList<quint64> offered;
        for (const QVariant &item : protocols.toList())
            if (item.typeId() == QMetaType::ULongLong)
                offered << item.toULongLong();
        info.pinUvAuthProtocols = offered;
    }
    return info;
}

quint8 chooseProtocol(const QList<quint64> &offered, quint8 current)
{
    // Example: offered {1, 2} gives 2, and {1} gives 1. An empty list or {3} keeps current.
    if (offered.contains(2))
        return 2;
    if (offered.contains(1))
        return 1;
    return current;
}

QByteArray toCoordinate(const QByteArray &value)
{
    // A value one byte shorter than KeyLength gains one leading zero byte, and one byte longer
    // loses its first byte. An empty value becomes all zeros.
    if (value.size() >= CtapCrypto::KeyLength)
        return value.right(CtapCrypto::KeyLength);
    return QByteArray(CtapCrypto::KeyLength - value.size(), '\0') + value;
}

std::optional<DeviceKey> readKeyAgreement(const QByteArray &answer)
{
    DeviceKey key;
    const bool read = forEachEntry(answer, [&](qint64 entry, int &position) {
        if (entry != 0x01)
            return skipValue(answer, position);
        // keyPresent records that key 0x01 appeared even when its coordinates cannot be read. x
        // and y are set only when both coordinates came back non-empty.
        key.keyPresent = true;
        // Integer keys first; a device that wrote them as text gets them read as numbers.
        int at = position;
        const QVariant cose = CtapCbor::decodeValue(answer, at);
        QByteArray x;
        QByteArray y;
        if (cose.typeId() == qMetaTypeId<CtapCbor::DecodedMap>()) {
            const CtapCbor::DecodedMap map = cose.value<CtapCbor::DecodedMap>();
            x = map.value(-2).toByteArray();
            y = map.value(-3).toByteArray();
        }
        // The integer-key decode steps over text keys. A COSE key written with text keys "-2" and
        // "-3" therefore comes back with neither coordinate, and is read again from the same start
        // as a text-key map.
        if (x.isEmpty() && y.isEmpty()) {
            QVariantMap text;
            at = position;
            if (readTextMap(answer, at, text)) {
                x = text.value(QStringLiteral("-2")).toByteArray();
                y = text.value(QStringLiteral("-3")).toByteArray();
            }
        }
        // at is where the last decode attempt stopped. If it did not move past the value's start,
        // the entry fails and so does the whole answer.
        if (at <= position)
            return false;
        position = at;
        if (!x.isEmpty() && !y.isEmpty()) {
            key.x = toCoordinate(x);
            key.y = toCoordinate(y);
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> readEncryptedToken(const QByteArray &answer, bool &present)
{
    // present is true only when key 0x02 held a byte string. A missing key gives an empty token
    // with present false, while a non-byte-string value there fails the read and gives nullopt.
    present = false;
    QByteArray token;
    const bool read = forEachEntry(answer, [&](qint64 entry, int &position) {
        if (entry != 0x02)
            return skipValue(answer, position);
        present = readByteString(answer, position, token);
        return present;
    });
    if (!read)
        return std::nullopt;
    return token;
}

std::optional<RpEntry> readRp(const QByteArray &answer)
{
    RpEntry entry;
    const bool read = forEachEntry(answer, [&](qint64 key, int &position) {
        switch (key) {
        // Key 0x03 is a text-key map, of which only the "id" text is kept. An unreadable map fails
        // the answer.
        case 0x03: {
            QVariantMap rp;
            if (!readTextMap(answer, position, rp))
                return false;
            entry.rpId = rp.value(QStringLiteral("id")).toString();
            return true;
        }
        case 0x04:
            return readByteString(answer, position, entry.rpIdHash);
        case 0x05:
            return readUnsigned(answer, position, entry.totalRPs);
        default:
            return skipValue(answer, position);
        }
    });
    if (!read)
        return std::nullopt;
    return entry;
}

bool completeRp(RpEntry &entry)
{
    // Example: an empty id with a hash beginning ab cd ef 01 becomes "rp_abcdef01". An empty hash
    // with id "example.com" gets the SHA-256 of its UTF-8 bytes. With both present, nothing
    // changes.
    if (entry.rpId.isEmpty() && !entry.rpIdHash.isEmpty())
        entry.rpId = QStringLiteral("rp_") + QString::fromLatin1(entry.rpIdHash.toHex().left(8));
    else if (entry.rpIdHash.isEmpty() && !entry.rpId.isEmpty())
        entry.rpIdHash = QCryptographicHash::hash(entry.rpId.toUtf8(), QCryptographicHash::Sha256);
    return !entry.rpId.isEmpty();
}

std::optional<CredentialEntry> readCredential(const QByteArray &answer)
{
    CredentialEntry entry;
    const bool read = forEachEntry(answer, [&](qint64 key, int &position) {
        switch (key) {
        // Key 0x06 is the user map with name, displayName and id; any field that is missing stays
        // empty.
        case 0x06: {
            QVariantMap user;
            if (!readTextMap(answer, position, user))
                return false;
            entry.userName = user.value(QStringLiteral("name")).toString();
            entry.displayName = user.value(QStringLiteral("displayName")).toString();
            entry.userHandle = user.value(QStringLiteral("id")).toByteArray();
            return true;
        }
        // Key 0x07 is the credential descriptor, of which only its id is kept.
        case 0x07: {
            QVariantMap descriptor;
            if (!readTextMap(answer, position, descriptor))
                return false;
            entry.credentialId = descriptor.value(QStringLiteral("id")).toByteArray();
            return true;
        }
        // Key 0x09 must be an unsigned count; every other key is skipped whole.
        case 0x09:
            return readUnsigned(answer, position, entry.totalCredentials);
        default:
            return skipValue(answer, position);
        }
    });
    if (!read)
        return std::nullopt;
    return entry;
}

} // namespace CredentialSequence
