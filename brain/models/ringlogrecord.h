#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

// One ring log as the log store keeps it: when it was made and its JSON
// payload ("firmwareRevision", "logContents", "ringSerial", "translatedLog").
class RingLogRecord
{
public:
    RingLogRecord() = default;
    RingLogRecord(QDateTime created, QJsonObject payload)
        : m_created(std::move(created))
        , m_payload(std::move(payload))
    {
    }

    QDateTime created() const { return m_created; }
    QJsonObject payload() const { return m_payload; }

    // Each the payload member of that name as bytes; empty when absent.
    QByteArray firmwareRevision() const { return member("firmwareRevision"); }
    QByteArray logContents() const { return member("logContents"); }
    QByteArray ringSerial() const { return member("ringSerial"); }
    QByteArray translatedLog() const { return member("translatedLog"); }

private:
    QByteArray member(const char *name) const { return m_payload.value(QLatin1String(name)).toString().toUtf8(); }

    QDateTime m_created;
    QJsonObject m_payload;
};
