#pragma once

// Ready-made callback executors for the RTC-sync and system packages: the
// owner stores one callable per kind of answer and registers the proxy with
// its connector for the proxy's package.

#include <cstdint>
#include <functional>
#include <memory>

#include "protocol/responsehandlers.h"

namespace ProtocolProxy {

class ProxyResponseHandler
{
public:
    virtual ~ProxyResponseHandler();
    // The package (a commonDataTypes_PackageId value) the proxy answers for.
    virtual int packageId() const = 0;
};

class RtcSyncResponseHandler : public dravik::protocol::RtcSyncResponseHandler::CallbackExecutor,
                               public std::enable_shared_from_this<RtcSyncResponseHandler>,
                               public ProxyResponseHandler
{
public:
    std::function<void(uint64_t)> getUtcTimeCallback;
    std::function<void(rtc_sync_SyncResult)> setUtcTimeCallback;

    int packageId() const override;
    void executeGetUtcTime(uint64_t utcTime) override;
    void executeSetUtcTime(rtc_sync_SyncResult result) override;
};

class SystemResponseHandler : public dravik::protocol::SystemResponseHandler::CallbackExecutor,
                              public std::enable_shared_from_this<SystemResponseHandler>,
                              public ProxyResponseHandler
{
public:
    std::function<void()> ackCallback;
    std::function<void()> nackCallback;

    int packageId() const override;
    void executeAckCallback() override;
    void executeNackCallback() override;
};

} // namespace ProtocolProxy
