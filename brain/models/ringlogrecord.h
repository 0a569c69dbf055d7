#pragma once

#include <QByteArray>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdint>

// One ring log downloaded from a ring, as the ring-log store keeps it: when
// it was made and a payload object with the byte strings "firmwareRevision",
// "logContents", "ringSerial" and "translatedLog". An empty value is stored
// as null, so an empty value and an absent key read back alike.
class RingLogRecord
{
public:
    // Made now (UTC), with an empty payload.
    RingLogRecord();
    // Takes `created` unchanged and decodes the payload from its CBOR form,
    // strictly: one item, no tags. Malformed CBOR raises
    // nlohmann::json::parse_error.
    RingLogRecord(QDateTime created, const QByteArray &cbor);

    // The getters raise nlohmann::json::type_error when the key holds
    // anything but bytes or null, or when the payload is not an object.
    QByteArray firmwareRevision() const { return bytes("firmwareRevision"); }
    QByteArray logContents() const { return bytes("logContents"); }
    QByteArray ringSerial() const { return bytes("ringSerial"); }
    QByteArray translatedLog() const { return bytes("translatedLog"); }

    void setFirmwareRevision(const QByteArray &value) { setBytes("firmwareRevision", value); }
    void setLogContents(const QByteArray &value) { setBytes("logContents", value); }
    void setRingSerial(const QByteArray &value) { setBytes("ringSerial", value); }
    void setTranslatedLog(const QByteArray &value) { setBytes("translatedLog", value); }

    // The payload as CBOR: a definite-length map, keys in byte order,
    // byte-string values without tag, null for empty values.
    QByteArray toCbor() const;

    QDateTime created;
    nlohmann::json payload = nlohmann::json::object();
    // The store row the record was read from; 0 for a record not read from a store.
    int64_t rowId = 0;

private:
    QByteArray bytes(const char *key) const;
    void setBytes(const char *key, const QByteArray &value);
};
