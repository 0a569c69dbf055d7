// The protected-operations service's answer to "authorize", as the client
// reads it: a failure text, or a grant or denial whose blocks are whatever
// the Base64 members held.
#include "fuzzsupport.h"
#include "webservice/protectedoperationsservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = ProtectedOperationsService::parseAuthorizationAnswer(fuzzsupport::bytes(data, size));
    if (const auto *failure = std::get_if<QString>(&parsed); failure && failure->isEmpty())
        __builtin_trap();
    return 0;
}
