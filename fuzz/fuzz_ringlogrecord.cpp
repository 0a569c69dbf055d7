// Stored ring-log records (the metadata column of "ringlogs.db") as the
// store reads them. Any blob may be refused with the JSON library's parse or
// type error; none may crash or recurse without bound.
#include "fuzzsupport.h"
#include "models/ringlogrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzsupport::silenceLogs(), true);
    (void)quiet;
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    try {
        const RingLogRecord record(created, fuzzsupport::bytes(data, size));
        const QByteArray fields[] = {record.firmwareRevision(), record.logContents(), record.ringSerial(),
                                     record.translatedLog()};
        // A record that reads is written and read back unchanged.
        const RingLogRecord again(created, record.toCbor());
        const QByteArray back[] = {again.firmwareRevision(), again.logContents(), again.ringSerial(),
                                   again.translatedLog()};
        for (int i = 0; i < 4; ++i) {
            if (fields[i] != back[i])
                __builtin_trap();
        }
    } catch (const nlohmann::json::exception &) {
    }
    return 0;
}
