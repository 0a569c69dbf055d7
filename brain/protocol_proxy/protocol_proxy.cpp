/*
 * Implements the two proxy executors. Each reports its package id and forwards every executor call
 * to the matching std::function member. If that member is empty, the call throws
 * std::runtime_error, so a proxy's callables must be set before its handler delivers an answer.
 */
#include "protocol_proxy/protocol_proxy.h"

#include <stdexcept>

#include "logging.h"
#include "tracecontext.h"

namespace ProtocolProxy {

ProxyResponseHandler::~ProxyResponseHandler() = default;

int RtcSyncResponseHandler::packageId() const
{
    return commonDataTypes_PackageId_RTC_SYNC;
}

void RtcSyncResponseHandler::executeGetUtcTime(uint64_t utcTime)
{
    VAXON_TRACE_SCOPE();
    // Calling an empty std::function would throw std::bad_function_call. Checking first instead
    // yields an error that names the method.
    if (!getUtcTimeCallback)
        VAXON_THROW(std::runtime_error("Invalid method call of executeGetUtcTime"));
    getUtcTimeCallback(utcTime);
}

void RtcSyncResponseHandler::executeSetUtcTime(rtc_sync_SyncResult result)
{
    VAXON_TRACE_SCOPE();
    if (!setUtcTimeCallback)
        VAXON_THROW(std::runtime_error("Invalid method call of executeSetUtcTime"));
    setUtcTimeCallback(result);
}

int SystemResponseHandler::packageId() const
{
    return commonDataTypes_PackageId_SYSTEM;
}

void SystemResponseHandler::executeAckCallback()
{
    VAXON_TRACE_SCOPE();
    if (!ackCallback)
        VAXON_THROW(std::runtime_error("Invalid method call of executeAckCallback"));
    ackCallback();
}

void SystemResponseHandler::executeNackCallback()
{
    VAXON_TRACE_SCOPE();
    if (!nackCallback)
        VAXON_THROW(std::runtime_error("Invalid method call of executeNackCallback"));
    nackCallback();
}

} // namespace ProtocolProxy
