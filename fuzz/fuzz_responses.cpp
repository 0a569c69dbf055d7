// Ring protocol answers through the response handlers and the codec's
// acknowledgement check. Input: one byte choosing the handler's package,
// then the answer's bytes. Any answer may be refused with a protocol error;
// none may crash, hang or read undefined values.
#include "fuzzsupport.h"
#include "protocol/protocolerrors.h"
#include "protocol/responsehandlers.h"
#include "recordingexecutor.h"

#include <array>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr std::array<int, 10> packages{2, 12, 15, 16, 19, 20, 22, 24, 25, 29};
    const int package = packages[data[0] % packages.size()];
    const std::vector<uint8_t> answer(data + 1, data + size);

    auto executor = std::make_shared<protocoltest::RecordingExecutor>();
    try {
        protocoltest::handlerFor(package, executor)->handle(answer);
    } catch (const std::exception &) {
    }
    try {
        (void)dravik::protocol::protected_operations::isProtectedOperationsAck(answer);
        (void)dravik::protocol::protected_operations::parseAesGcmEncryptedRequest(answer);
    } catch (const std::exception &) {
    }
    return 0;
}
