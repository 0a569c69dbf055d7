#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The small CBOR codec of the CTAP 2.1 messages that passkey management sends
// to and reads from the device. The encoder writes only what the requests need
// (integers, byte and text strings, maps); the decoder reads major types 0 to 5
// and gives a null QVariant for everything else. No state: every function may
// be called from any thread.
//
// Decoded values by major type: 0 qulonglong, 1 qlonglong, 2 QByteArray,
// 3 QString, 4 QVariantList, 5 QMap<int, QVariant> (integer keys).
class CtapCbor
{
public:
    // An integer-keyed map of already-encoded values, written in ascending
    // signed key order (negative keys first).
    using IntMap = QMap<int, QByteArray>;
    // A text-keyed map of already-encoded values, written in QString order.
    using TextMap = QMap<QString, QByteArray>;
    using DecodedMap = QMap<int, QVariant>;

    // Arrays and maps nested deeper than this decode to null: the device
    // decides what it sends, and recursion must not follow it down the stack.
    static constexpr int MaxNestingDepth = 16;

    // CTAP command bytes of the requests built here.
    static constexpr quint8 ClientPinCommand = 0x06;
    static constexpr quint8 CredentialManagementCommand = 0x0A;
    static constexpr quint8 DeleteCredentialSubCommand = 0x06;

    // Encoding; none of these can fail.
    static QByteArray encodeHeader(quint8 majorType, quint64 argument);
    static QByteArray encodeUnsigned(quint64 value);
    // Major type 1 with the argument n, that is the integer -1 - n.
    static QByteArray encodeNegative(quint64 argument);
    static QByteArray encodeByteString(const QByteArray &bytes);
    static QByteArray encodeTextString(const QString &text);
    static QByteArray encodeMap(const IntMap &map);
    static QByteArray encodeMapStringKeys(const TextMap &map);

    // Decoding from `position`, which is left after what was consumed.
    static bool decodeHeader(const QByteArray &bytes, int &position, quint8 &majorType,
                             quint64 &argument);
    static quint64 decodeUnsigned(const QByteArray &bytes, int &position);
    static qint64 decodeNegative(const QByteArray &bytes, int &position);
    static QByteArray decodeByteString(const QByteArray &bytes, int &position);
    static QString decodeTextString(const QByteArray &bytes, int &position);
    static QVariant decodeValue(const QByteArray &bytes, int &position);
    static bool decodeMap(const QByteArray &bytes, int &position, DecodedMap &map);
    static bool decodeMapStringKeys(const QByteArray &bytes, int &position, QVariantMap &map);
    // Steps over one complete, well-formed item (containers entered); false,
    // with the position unspecified, when it is malformed or cut short.
    static bool skipCompleteItem(const QByteArray &bytes, int &position);

    // Requests: the command byte followed by one encoded map. An empty
    // subCommandParams map is left out of the request.
    static QByteArray buildClientPinRequest(quint8 subCommand, const IntMap &params = {});
    static QByteArray buildCredentialManagementRequest(quint8 subCommand,
                                                       const IntMap &subCommandParams,
                                                       const QByteArray &pinUvAuthParam,
                                                       quint8 protocol);
    // Sends the first 32 bytes of pinUvAuthParam under protocol 2 and the first
    // 16 under any other protocol.
    static QByteArray buildDeleteCredentialRequest(const IntMap &subCommandParams,
                                                   const QByteArray &pinUvAuthParam,
                                                   quint8 protocol);

private:
    static QVariant decodeValueAt(const QByteArray &bytes, int &position, int depth);
    static bool decodeMapEntries(const QByteArray &bytes, int &position, quint64 count,
                                 int depth, DecodedMap &map);
    // Steps over one well-formed item of any major type; false when it is
    // malformed, cut short or nested too deep.
    static bool skipItem(const QByteArray &bytes, int &position, int depth);
    // Reads a head of the wanted major type; moves the position only then.
    static bool readHead(const QByteArray &bytes, int &position, quint8 wantedType, quint64 &argument);
    static bool readStringContent(const QByteArray &bytes, int &position, quint8 wantedType,
                                  QByteArray &content);
};
