// The kv_map column of the failure queue ("ringlogs.db", table failure_db)
// as the queue reads it back. Any blob may read as an empty map; none may
// crash or ask for memory it does not hold, and a map that reads is written
// and read back unchanged.
#include "fuzzsupport.h"
#include "models/failuredatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzsupport::silenceLogs(), true);
    (void)quiet;
    const QMap<QString, QString> map = FailureQueueCoding::decodeKeyValues(fuzzsupport::bytes(data, size));
    if (FailureQueueCoding::decodeKeyValues(FailureQueueCoding::encodeKeyValues(map)) != map)
        __builtin_trap();
    return 0;
}
