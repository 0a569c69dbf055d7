/*
 * Builds a Command by serialising its request once, so senders can reuse encodedRequest. Every
 * Command, the default one included, records the trace of the context that made it. controllerName
 * turns controller ids into readable names for log output.
 */
#include "command.h"

#include <QMetaEnum>

#include "controlleridinternal.h"
#include "protocol/requests.h"
#include "tracecontext.h"

Command::Command(int controller, int procId, const unifiedProtocol_Request &request, int timeout)
    : controller(controller)
    , packageId(static_cast<int>(request.packageId))
    , procId(procId)
    , request(request)
    , timeout(timeout)
    , trace(TraceContext::toByteArray())
{
    VAXON_TRACE_SCOPE();
    const std::vector<uint8_t> bytes = dravik::protocol::serializeRequest(request);
    // The serializer's byte vector is copied into a QByteArray of the same size, so encodedRequest
    // holds exactly the serialised bytes.
    encodedRequest = QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

Command::Command()
    : trace(TraceContext::toByteArray())
{
}

namespace vaxon::commandformat {

QByteArray controllerName(int controller)
{
    const QMetaEnum meta = QMetaEnum::fromType<Constants::ControllerIdInternal::X>();
    const char *key = meta.valueToKey(controller);
    // An id with no key in the enum is logged as its decimal number.
    if (!key)
        return QByteArray::number(controller);
    return QByteArray("Constants::ControllerIdInternal::") + key;
}

} // namespace vaxon::commandformat
