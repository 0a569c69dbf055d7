/*
 * Reads the secure-element script out of a compact JSON web token. decodeTokenPayload splits the
 * token at its first two dots, base64url-decodes all three parts and returns the parsed payload.
 * readHeader and readItems then read from that payload. hexToBytes reports bad input as nullopt
 * rather than throwing, and its callers turn that into std::invalid_argument naming the member. A
 * missing or mistyped JSON member surfaces as nlohmann's own exception from at() or get(), which
 * also derives from std::exception.
 */
#include "secureelementscript.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace secureelementscript {

namespace {

// Maps 0-9, a-f and A-F to 0-15, so 'c' and 'C' both give 12. Any other character gives nullopt.
std::optional<int> hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return std::nullopt;
}

// AbortOnBase64DecodingErrors makes decoding fail on characters outside the URL alphabet rather
// than skipping them. That failure is turned into an exception.
QByteArray base64UrlPart(const QByteArray &part)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("Invalid input: not within alphabet");
    return *decoded;
}

// at() throws when the member is missing, and get() throws when it is not a string.
QString stringMember(const nlohmann::json &object, const char *name)
{
    return QString::fromStdString(object.at(name).get<std::string>());
}

} // namespace

// Reads two digits per step: "1aF" gives 0x1A, then 0x0F from the lone last digit. Empty text
// gives an empty array, not nullopt.
std::optional<QByteArray> hexToBytes(const QString &text)
{
    QByteArray bytes;
    // Half the length plus one also covers an odd-length string.
    bytes.reserve(text.size() / 2 + 1);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const auto high = hexDigit(text.at(i));
        if (!high)
            return std::nullopt;
        if (i + 1 == text.size()) {
            bytes.append(char(*high));
            break;
        }
        const auto low = hexDigit(text.at(i + 1));
        if (!low)
            return std::nullopt;
        bytes.append(char(*high * 16 + *low));
    }
    return bytes;
}

nlohmann::json decodeTokenPayload(const QByteArray &token)
{
    const qsizetype first = token.indexOf('.');
    // Fewer than two dots leaves second at -1, so the token is rejected before any decoding.
    const qsizetype second = first < 0 ? -1 : token.indexOf('.', first + 1);
    if (second < 0)
        throw std::invalid_argument("invalid token supplied");
    const QByteArray header = base64UrlPart(token.left(first));
    const QByteArray payload = base64UrlPart(token.mid(first + 1, second - first - 1));
    // Decoding the signature still rejects a token whose third part is not base64url, but its
    // bytes are discarded.
    base64UrlPart(token.mid(second + 1)); // the signature: decoded only
    // parse throws on invalid JSON in either part.
    const auto jose = nlohmann::json::parse(header.cbegin(), header.cend());
    auto claims = nlohmann::json::parse(payload.cbegin(), payload.cend());
    if (!jose.is_object() || !claims.is_object())
        throw std::invalid_argument("token parts are not JSON objects");
    return claims;
}

SecureElementScriptHeader readHeader(const nlohmann::json &payload)
{
    const QString text = stringMember(payload, "header");
    const auto bytes = hexToBytes(text);
    if (!bytes)
        throw std::invalid_argument("script header is not hexadecimal");
    // A valid header is 70 hex digits. Its layout is bytes 0-3 magic, 4 protocol, 5-6 script
    // length, 7-18 nonce and 19-34 tag, which adds up to 35.
    if (bytes->size() != SecureElementScriptHeader::Size)
        throw std::invalid_argument("script header is " + std::to_string(bytes->size()) + " bytes, not 35");
    SecureElementScriptHeader header;
    header.magic = bytes->mid(0, 4);
    header.protocol = quint8(bytes->at(4));
    // Big-endian: bytes 0x01 0x2C give 300.
    header.scriptLength = quint16((quint8(bytes->at(5)) << 8) | quint8(bytes->at(6)));
    header.nonce = bytes->mid(7, 12);
    header.tag = bytes->mid(19, 16);
    return header;
}

std::optional<QList<SecureElementScriptItem>> readItems(const nlohmann::json &payload)
{
    const auto found = payload.find("items");
    if (found == payload.end() || !found->is_array())
        return std::nullopt;
    QList<SecureElementScriptItem> items;
    items.reserve(qsizetype(found->size()));
    // Counts from 1 and includes skipped elements, so error messages give the element's position
    // in the array.
    int index = 0;
    for (const auto &element : *found) {
        ++index;
        if (!element.is_object() || !element.contains("data"))
            continue;
        SecureElementScriptItem item;
        const auto data = hexToBytes(stringMember(element, "data"));
        if (!data)
            throw std::invalid_argument("APDU " + std::to_string(index) + " is not hexadecimal");
        // Exactly 1024 bytes is still accepted.
        if (data->size() > MaxApduSize)
            throw std::invalid_argument("APDU " + std::to_string(index) + " is longer than 1024 bytes");
        item.data = *data;
        if (element.contains("description"))
            item.description = stringMember(element, "description");
        const auto sw = element.find("sw");
        if (sw != element.end() && sw->is_array()) {
            // Each entry must be a string, or get() throws. A missing or non-array "sw" leaves the
            // list empty, which means the default status word.
            for (const auto &word : *sw)
                item.expectedStatusWords.append(QString::fromStdString(word.get<std::string>()));
        }
        items.append(item);
    }
    return items;
}

} // namespace secureelementscript
