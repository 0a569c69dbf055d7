#include "models/ringlogrecord.h"

#include "persistentappstateinterface.h"

#include <stdexcept>

#include <vector>

RingLogRecord::RingLogRecord()
    : created(QDateTime::currentDateTimeUtc())
{
}

namespace {

// The reader recurses once per nesting level: a stored blob nested deeper
// than any record could be is refused as malformed before it is read.
nlohmann::json decodePayload(const QByteArray &cbor)
{
    try {
        PersistentAppStateInterface::checkCborNesting(cbor);
    } catch (const std::invalid_argument &e) {
        throw nlohmann::json::parse_error::create(112, 0, e.what(), nullptr);
    }
    return nlohmann::json::from_cbor(reinterpret_cast<const uint8_t *>(cbor.constData()),
                                     reinterpret_cast<const uint8_t *>(cbor.constData()) + cbor.size(),
                                     /*strict=*/true, /*allow_exceptions=*/true,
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
