#pragma once

// The secure-element update script as the release service ships it: a JSON
// web token whose payload holds the 35-byte script header (hexadecimal) and
// the command APDUs in sending order. The readers below throw a standard
// exception with the reason when the token or a member is malformed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

struct SecureElementScriptItem
{
    QByteArray data;
    QString description;
    // Accepted status words, four upper-case hex digits each; empty means "9000".
    QStringList expectedStatusWords;
};

struct SecureElementScriptHeader
{
    static constexpr int Size = 35;
    QByteArray magic; // 4 bytes
    quint8 protocol = 0;
    quint16 scriptLength = 0;
    QByteArray nonce; // 12 bytes
    QByteArray tag; // 16 bytes
};

namespace secureelementscript {

// The longest APDU the ring's execute request carries.
constexpr int MaxApduSize = 1024;

// Hexadecimal text to bytes, two digits at a time in either case, an odd
// last digit read alone; nullopt when any piece is not hexadecimal.
std::optional<QByteArray> hexToBytes(const QString &text);

// Splits the compact token and decodes its three base64url parts; the first
// two must be JSON objects. Returns the payload. No signature is checked.
nlohmann::json decodeTokenPayload(const QByteArray &token);

// The payload's "header": a string of hexadecimal digits that decodes to
// exactly 35 bytes.
SecureElementScriptHeader readHeader(const nlohmann::json &payload);

// The payload's "items"; nullopt when it is missing or not an array. Elements
// that are not objects or have no "data" are skipped; mistyped members, data
// that is not hexadecimal and APDUs over MaxApduSize bytes throw.
std::optional<QList<SecureElementScriptItem>> readItems(const nlohmann::json &payload);

} // namespace secureelementscript
