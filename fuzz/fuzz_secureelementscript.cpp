// The secure-element update script as downloaded: a JSON web token whose
// payload carries the script header and the APDUs. Input: the token bytes.
#include "components/secureelementscript.h"
#include "fuzzsupport.h"

#include <nlohmann/json.hpp>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzzsupport::silenceLogs(), true);
    (void)silenced;
    const QByteArray token = fuzzsupport::bytes(data, size);
    try {
        const nlohmann::json payload = secureelementscript::decodeTokenPayload(token);
        try {
            const SecureElementScriptHeader header = secureelementscript::readHeader(payload);
            if (header.magic.size() != 4 || header.nonce.size() != 12 || header.tag.size() != 16)
                __builtin_trap();
        } catch (const std::exception &) {
        }
        if (const auto items = secureelementscript::readItems(payload)) {
            for (const SecureElementScriptItem &item : *items) {
                if (item.data.size() > secureelementscript::MaxApduSize)
                    __builtin_trap();
            }
        }
    } catch (const std::exception &) {
    }
    (void)secureelementscript::hexToBytes(QString::fromUtf8(token));
    return 0;
}
