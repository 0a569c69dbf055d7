/*
 * Converts ring log records between their payload object and CBOR bytes. Decoding runs in two
 * passes: a SAX walk with NestingCheck that builds nothing and only measures depth, then the
 * strict library decoder that builds the payload. The byte-valued keys are read and written
 * through bytes and setBytes, which store an empty value as null. toCbor encodes the payload back
 * into the form the store keeps.
 */
#include "models/ringlogrecord.h"

#include <string>

#include <vector>

RingLogRecord::RingLogRecord()
    : created(QDateTime::currentDateTimeUtc())
{
}

namespace {

// A record is one flat map; this deep is far beyond any record.
constexpr int MaxNesting = 8;

// Walks the items without building anything and stops at the first level
// deeper than MaxNesting, before the recursive reader descends into it.
class NestingCheck
{
public:
    // Set by the first object or array start that goes past MaxNesting; decodePayload reads it
    // once the walk is over.
    bool tooDeep = false;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string &) { return true; }
    bool string(std::string &) { return true; }
    bool binary(nlohmann::json::binary_t &) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(std::string &) { return true; }
    // Each end lowers the depth that enter raised, so sibling containers do not add up: a map
    // holding two maps reaches depth 2 twice, never 3.
    bool end_object() { return --m_depth, true; }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return --m_depth, true; }
    // Returning false ends the walk without raising, and tooDeep stays false; malformed bytes are
    // left to the decoder that follows.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool enter()
    {
        // Example: the ninth nested start makes m_depth 9, which is more than 8, so tooDeep turns
        // true and the false return stops the walk there.
        tooDeep = ++m_depth > MaxNesting;
        return !tooDeep;
    }
    int m_depth = 0;
};

nlohmann::json decodePayload(const QByteArray &cbor)
{
    const auto *begin = reinterpret_cast<const uint8_t *>(cbor.constData());
    const auto *end = begin + cbor.size();
    NestingCheck check;
    // The walk's own return value is ignored: only tooDeep decides whether decoding goes on.
    nlohmann::json::sax_parse(begin, end, &check, nlohmann::json::input_format_t::cbor);
    if (check.tooDeep)
        throw nlohmann::json::parse_error::create(112, 0, "ring log record nests too deeply", nullptr);
    return nlohmann::json::from_cbor(begin, end, /*strict=*/true, /*allow_exceptions=*/true,
                                     nlohmann::json::cbor_tag_handler_t::error);
}

} // namespace

RingLogRecord::RingLogRecord(QDateTime createdAt, const QByteArray &cbor)
    : created(std::move(createdAt))
    , payload(decodePayload(cbor))
{
}

QByteArray RingLogRecord::bytes(const char *key) const
{
    if (!payload.is_object())
        (void)payload.at(key); // raises the library's type error for a non-object
    const auto it = payload.find(key);
    // A missing key and a null value both read as an empty QByteArray, which matches setBytes
    // storing empties as null.
    if (it == payload.end() || it->is_null())
        return {};
    const nlohmann::json::binary_t &binary = it->get_binary();
    return QByteArray(reinterpret_cast<const char *>(binary.data()), static_cast<qsizetype>(binary.size()));
}

void RingLogRecord::setBytes(const char *key, const QByteArray &value)
{
    if (value.isEmpty()) {
        payload[key] = nullptr;
        return;
    }
    payload[key] = nlohmann::json::binary(std::vector<uint8_t>(value.begin(), value.end()));
}

QByteArray RingLogRecord::toCbor() const
{
    const std::vector<uint8_t> encoded = nlohmann::json::to_cbor(payload);
    return QByteArray(reinterpret_cast<const char *>(encoded.data()), static_cast<qsizetype>(encoded.size()));
}
