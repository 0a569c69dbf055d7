// Stored CBOR records (the bonded ring address) as read from the store file.
// Any blob may be refused (loadCBor false); none may crash or recurse without
// bound.
#include "address.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::MemoryStore store;
    const QString key = QStringLiteral("ring.deviceaddress.cbor");
    store.saveSettings(key, fuzzsupport::bytes(data, size));
    vaxon::Address address;
    if (store.loadCBor(key, address)) {
        // What was read is written and read again unchanged.
        store.saveCBor(key, address);
        vaxon::Address again;
        if (!store.loadCBor(key, again) || !(again.m_name == address.m_name))
            __builtin_trap();
    }
    return 0;
}
