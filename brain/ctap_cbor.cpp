/*
 * Encodes and decodes the subset of CBOR that CTAP messages need, and assembles the ClientPIN and
 * credential-management request frames. Encoding always picks the shortest head for an argument.
 * Maps take values that are already encoded and are written in the iteration order of the IntMap
 * or TextMap they come from. Decoding works on a position owned by the caller; decodeHeader is the
 * bounds-checked reader of every head, string lengths are checked against the bytes that remain,
 * and arrays and maps are limited by MaxNestingDepth. Failures come back as false, 0, an empty
 * string or a null QVariant, depending on the function.
 */
#include "ctap_cbor.h"

#include "logging.h"

#include <limits>

namespace {

// CBOR major types, which sit in the top three bits of each head byte.
constexpr quint8 UnsignedType = 0;
constexpr quint8 NegativeType = 1;
constexpr quint8 ByteStringType = 2;
constexpr quint8 TextStringType = 3;
constexpr quint8 ArrayType = 4;
constexpr quint8 MapType = 5;

// CTAP request map keys.
constexpr int ClientPinProtocolKey = 1;
constexpr int ClientPinSubCommandKey = 2;
constexpr int CredMgmtSubCommandKey = 1;
constexpr int CredMgmtParamsKey = 2;
constexpr int CredMgmtProtocolKey = 3;
constexpr int CredMgmtAuthParamKey = 4;

// Lengths to which the delete request cuts pinUvAuthParam, chosen by protocol.
constexpr int Protocol2ParamLength = 32;
constexpr int Protocol1ParamLength = 16;

// Writes the low byteCount bytes, most significant first, so 0x1234 with a byteCount of 2 appends
// 0x12 then 0x34; higher bits are dropped.
void appendBigEndian(QByteArray &out, quint64 value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

QByteArray CtapCbor::encodeHeader(quint8 majorType, quint64 argument)
{
    // Only three bits of majorType are kept. Example: argument 500 exceeds 0xFF, so the head is
    // major|25 followed by 0x01 0xF4, three bytes in all.
    const quint8 major = static_cast<quint8>((majorType & 0x07) << 5);
    QByteArray head;
    if (argument <= 23) {
        head.append(static_cast<char>(major | argument));
    } else if (argument <= 0xFF) {
        head.append(static_cast<char>(major | 24));
        appendBigEndian(head, argument, 1);
    } else if (argument <= 0xFFFF) {
        head.append(static_cast<char>(major | 25));
        appendBigEndian(head, argument, 2);
    } else if (argument <= 0xFFFFFFFFull) {
        head.append(static_cast<char>(major | 26));
        appendBigEndian(head, argument, 4);
    } else {
        head.append(static_cast<char>(major | 27));
        appendBigEndian(head, argument, 8);
    }
    return head;
}

QByteArray CtapCbor::encodeUnsigned(quint64 value)
{
    return encodeHeader(UnsignedType, value);
}

// Takes n for the value -1 - n, so callers convert first, as encodeMap does: key -2 becomes
// argument 1.
QByteArray CtapCbor::encodeNegative(quint64 argument)
{
    return encodeHeader(NegativeType, argument);
}

QByteArray CtapCbor::encodeByteString(const QByteArray &bytes)
{
    return encodeHeader(ByteStringType, static_cast<quint64>(bytes.size())) + bytes;
}

QByteArray CtapCbor::encodeTextString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The length in the head counts UTF-8 bytes, not characters.
    return encodeHeader(TextStringType, static_cast<quint64>(utf8.size())) + utf8;
}

QByteArray CtapCbor::encodeMap(const IntMap &map)
{
    // The count in the head is map.size(). Each value is appended verbatim and must already be one
    // complete CBOR item.
    QByteArray out = encodeHeader(MapType, static_cast<quint64>(map.size()));
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const qint64 key = entry.key();
        out += key >= 0 ? encodeUnsigned(static_cast<quint64>(key))
                        : encodeNegative(static_cast<quint64>(-1 - key));
        out += entry.value();
    }
    return out;
}

QByteArray CtapCbor::encodeMapStringKeys(const TextMap &map)
{
    QByteArray out = encodeHeader(MapType, static_cast<quint64>(map.size()));
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        out += encodeTextString(entry.key()) + entry.value();
    return out;
}

bool CtapCbor::decodeHeader(const QByteArray &bytes, int &position, quint8 &majorType,
                            quint64 &argument)
{
    // position and the outputs are changed only on success. The additional info 24 to 27 selects
    // 1, 2, 4 or 8 argument bytes through 1 << (info - 24). Example: bytes 0x19 0x01 0xF4 give
    // major 0, argument 500, and a position three bytes on.
    if (position < 0 || position >= bytes.size())
        return false;
    qsizetype at = position;
    const auto initial = static_cast<quint8>(bytes.at(at++));
    const quint8 info = initial & 0x1F;
    quint64 value = info;
    if (info >= 24) {
        if (info > 27)
            return false; // reserved values and indefinite lengths
        const int byteCount = 1 << (info - 24);
        if (bytes.size() - at < byteCount)
            return false;
        value = 0;
        for (int index = 0; index < byteCount; ++index)
            value = (value << 8) | static_cast<quint8>(bytes.at(at++));
    }
    majorType = initial >> 5;
    argument = value;
    position = static_cast<int>(at);
    return true;
}

bool CtapCbor::readHead(const QByteArray &bytes, int &position, quint8 wantedType, quint64 &argument)
{
    // Works on a copy, so position moves past the head only when the head reads and has the wanted
    // type.
    int at = position;
    quint8 major = 0;
    if (!decodeHeader(bytes, at, major, argument) || major != wantedType)
        return false;
    position = at;
    return true;
}

quint64 CtapCbor::decodeUnsigned(const QByteArray &bytes, int &position)
{
    quint64 argument = 0;
    // On a missing head or a wrong type, it returns 0 with position unchanged, so only the
    // position tells that case apart from an encoded zero.
    return readHead(bytes, position, UnsignedType, argument) ? argument : 0;
}

qint64 CtapCbor::decodeNegative(const QByteArray &bytes, int &position)
{
    quint64 argument = 0;
    if (!readHead(bytes, position, NegativeType, argument))
        return 0;
    // -1 - n in 64-bit two's complement (wraps for n of 2^63 and above).
    return static_cast<qint64>(~argument);
}

bool CtapCbor::readStringContent(const QByteArray &bytes, int &position, quint8 wantedType,
                                 QByteArray &content)
{
    quint64 length = 0;
    if (!readHead(bytes, position, wantedType, length))
        return false;
    const int at = position;
    // The declared length is checked against what is there before anything
    // is copied, so a huge declared length allocates nothing.
    if (length > static_cast<quint64>(bytes.size() - at))
        return false;
    // position lands right after the content, ready for the next item.
    content = bytes.mid(at, static_cast<qsizetype>(length));
    position = at + static_cast<int>(length);
    return true;
}

QByteArray CtapCbor::decodeByteString(const QByteArray &bytes, int &position)
{
    QByteArray content;
    readStringContent(bytes, position, ByteStringType, content);
    return content;
}

QString CtapCbor::decodeTextString(const QByteArray &bytes, int &position)
{
    QByteArray content;
    if (!readStringContent(bytes, position, TextStringType, content))
        return QString();
    return QString::fromUtf8(content);
}

QVariant CtapCbor::decodeValue(const QByteArray &bytes, int &position)
{
    return decodeValueAt(bytes, position, 0);
}

QVariant CtapCbor::decodeValueAt(const QByteArray &bytes, int &position, int depth)
{
    // Peeks at the head through a copy of the position. Scalars are then read again from position
    // by their typed decoders, while arrays and maps commit position to just past the head. A null
    // QVariant signals failure to every caller.
    int at = position;
    quint8 major = 0;
    quint64 argument = 0;
    if (!decodeHeader(bytes, at, major, argument))
        return QVariant();

    switch (major) {
    case UnsignedType:
        return QVariant::fromValue<qulonglong>(decodeUnsigned(bytes, position));
    case NegativeType:
        return QVariant::fromValue<qlonglong>(decodeNegative(bytes, position));
    case ByteStringType:
        return QVariant::fromValue(decodeByteString(bytes, position));
    case TextStringType:
        return QVariant::fromValue(decodeTextString(bytes, position));
    case ArrayType:
    case MapType:
        // Top-level calls start at depth 0, so a container sitting MaxNestingDepth levels down is
        // rejected.
        if (depth >= MaxNestingDepth) {
            SPDLOG_WARN("CBOR nesting deeper than {} levels", MaxNestingDepth);
            return QVariant();
        }
        break;
    // Major type 6 (tags) and 7 (simple values and floats) are not decoded and give null.
    default:
        SPDLOG_WARN("Unsupported CBOR type: {}", major);
        return QVariant();
    }

    position = at;
    if (major == ArrayType) {
        // The declared count is only a loop bound: every item consumes at
        // least one byte or ends the array, and nothing is reserved for it.
        QVariantList items;
        for (quint64 index = 0; index < argument; ++index) {
            QVariant item = decodeValueAt(bytes, position, depth + 1);
            if (item.isNull())
                return QVariant();
            items.append(std::move(item));
        }
        return items;
    }

    DecodedMap map;
    // depth already counts this map, so decodeMapEntries passes it unchanged to each value.
    decodeMapEntries(bytes, position, argument, depth + 1, map);
    return QVariant::fromValue(map);
}

bool CtapCbor::decodeMapEntries(const QByteArray &bytes, int &position, quint64 count, int depth,
                                DecodedMap &map)
{
    constexpr quint64 largestKey = std::numeric_limits<int>::max();
    for (quint64 index = 0; index < count; ++index) {
        int at = position;
        quint8 keyType = 0;
        quint64 keyArgument = 0;
        if (!decodeHeader(bytes, at, keyType, keyArgument))
            return false;

        if (keyType != UnsignedType && keyType != NegativeType) {
            // A text (or other) key, as in the options of getInfo: the entry,
            // key and value of any type, is stepped over whole, so the entries
            // after it are still read.
            if (!skipItem(bytes, position, depth) || !skipItem(bytes, position, depth))
                return false;
            continue;
        }
        // -1 - n fits 32 bits for n up to INT_MAX, like an unsigned key.
        if (keyArgument > largestKey) {
            SPDLOG_WARN("CBOR map key does not fit 32 bits; the map ends there");
            return false;
        }
        // Example: a negative head with argument 1 gives key -2.
        const int key = keyType == UnsignedType ? static_cast<int>(keyArgument)
                                                : -1 - static_cast<int>(keyArgument);
        // The key head was read through the copy at; position jumps past it only here, just before
        // the value.
        position = at;
        QVariant value = decodeValueAt(bytes, position, depth);
        if (value.isNull())
            return false;
        map.insert(key, std::move(value));
    }
    return true;
}

bool CtapCbor::skipCompleteItem(const QByteArray &bytes, int &position)
{
    return skipItem(bytes, position, 0);
}

// position advances as each head is read. The same MaxNestingDepth bound applies as when decoding,
// with each array item, map key, map value or tagged item one level deeper.
bool CtapCbor::skipItem(const QByteArray &bytes, int &position, int depth)
{
    quint8 major = 0;
    quint64 argument = 0;
    if (!decodeHeader(bytes, position, major, argument))
        return false;
    switch (major) {
    case ByteStringType:
    case TextStringType:
        if (argument > static_cast<quint64>(bytes.size() - position))
            return false;
        position += static_cast<int>(argument);
        return true;
    case ArrayType:
    case MapType:
    case 6: // a tag and its item
        if (depth >= MaxNestingDepth)
            return false;
        if (major == 6)
            return skipItem(bytes, position, depth + 1);
        for (quint64 index = 0; index < argument; ++index) {
            if (!skipItem(bytes, position, depth + 1))
                return false;
            if (major == MapType && !skipItem(bytes, position, depth + 1))
                return false;
        }
        return true;
    default:
        // Integers, simple values and floats: the head is the whole item.
        return true;
    }
}

bool CtapCbor::decodeMap(const QByteArray &bytes, int &position, DecodedMap &map)
{
    quint64 count = 0;
    if (!readHead(bytes, position, MapType, count))
        return false;
    // Entries of a top-level map are decoded at depth 1.
    return decodeMapEntries(bytes, position, count, 1, map);
}

// Accepts text keys and unsigned keys, the latter turned into decimal strings, so key 5 becomes
// "5". Negative or other key types fail the whole map.
bool CtapCbor::decodeMapStringKeys(const QByteArray &bytes, int &position, QVariantMap &map)
{
    quint64 count = 0;
    if (!readHead(bytes, position, MapType, count))
        return false;

    for (quint64 index = 0; index < count; ++index) {
        int keyAt = position;
        quint8 keyType = 0;
        quint64 keyArgument = 0;
        if (!decodeHeader(bytes, keyAt, keyType, keyArgument))
            return false;

        QString key;
        if (keyType == TextStringType) {
            key = decodeTextString(bytes, position);
            // An empty key is accepted only when its declared length is zero; otherwise the string
            // did not read.
            if (key.isEmpty() && keyArgument != 0)
                return false; // truncated key
        } else if (keyType == UnsignedType) {
            key = QString::number(keyArgument);
            position = keyAt;
        } else {
            SPDLOG_WARN("Unsupported map key type for string-key map: {}", keyType);
            return false;
        }

        // Values are decoded at depth 1 whatever the depth of this map, and an undecodable value
        // fails the map.
        QVariant value = decodeValueAt(bytes, position, 1);
        if (value.isNull())
            return false;
        map.insert(key, std::move(value));
    }
    return true;
}

QByteArray CtapCbor::buildClientPinRequest(quint8 subCommand, const IntMap &params)
{
    // params is copied, and the sub-command then always overwrites any key 2 the caller supplied.
    IntMap request = params;
    // The protocol defaults to 2 unless the caller chose one.
    if (!request.contains(ClientPinProtocolKey))
        request.insert(ClientPinProtocolKey, encodeUnsigned(2));
    request.insert(ClientPinSubCommandKey, encodeUnsigned(subCommand));
    return QByteArray(1, static_cast<char>(ClientPinCommand)) + encodeMap(request);
}

QByteArray CtapCbor::buildCredentialManagementRequest(quint8 subCommand,
                                                      const IntMap &subCommandParams,
                                                      const QByteArray &pinUvAuthParam,
                                                      quint8 protocol)
{
    IntMap request;
    request.insert(CredMgmtSubCommandKey, encodeUnsigned(subCommand));
    // Key 2 is omitted when there are no parameters. Key 4 is always written, even when the auth
    // param is empty.
    if (!subCommandParams.isEmpty())
        request.insert(CredMgmtParamsKey, encodeMap(subCommandParams));
    request.insert(CredMgmtProtocolKey, encodeUnsigned(protocol));
    request.insert(CredMgmtAuthParamKey, encodeByteString(pinUvAuthParam));
    return QByteArray(1, static_cast<char>(CredentialManagementCommand)) + encodeMap(request);
}

QByteArray CtapCbor::buildDeleteCredentialRequest(const IntMap &subCommandParams,
                                                  const QByteArray &pinUvAuthParam,
                                                  quint8 protocol)
{
    // Any protocol other than 2 gets the shorter length. left() keeps a shorter param whole, and
    // only protocol 2 logs a warning about one that is too short.
    const int length = protocol == 2 ? Protocol2ParamLength : Protocol1ParamLength;
    if (protocol == 2 && pinUvAuthParam.size() < Protocol2ParamLength)
        SPDLOG_WARN("pinUvAuthParam too short for protocol 2: {} bytes (expected 32)",
                    pinUvAuthParam.size());
    return buildCredentialManagementRequest(DeleteCredentialSubCommand, subCommandParams,
                                            pinUvAuthParam.left(length), protocol);
}
