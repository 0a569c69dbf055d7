/*
 * Forwards every set-up, device-information and update response callback to the pairing
 * controller, and refuses once that controller has been destroyed. The constructor binds one
 * reference per executor interface to the controller and keeps a QPointer beside them. The
 * QPointer is the only member that notices destruction, because the references keep their old
 * address. Each public method goes through one of three accessors, impl, implDev or implUpdate.
 * Each accessor checks the QPointer before handing out its reference, so no forwarder reaches the
 * controller without that check.
 */
#include "setupresponsehandlerproxy.h"

#include "controllers/ringpaircontroller.h"
#include "ring.h"
#include "logging.h"
#include "tracecontext.h"

#include <stdexcept>

// Dereferences controller to bind the three references, so it must be non-null here. Only
// m_controller can later tell that the controller has been destroyed.
SetupResponseHandlerProxy::SetupResponseHandlerProxy(RingPairController *controller)
    : m_controller(controller)
    , m_setup(*controller)
    , m_deviceInfo(*controller)
    , m_update(*controller)
{
}

// Returns the set-up executor reference only while the QPointer still holds the controller. After
// the controller is destroyed the reference would name a destroyed object, so the call logs and
// goes through VAXON_THROW instead.
SetupResponseHandlerProxy::SetupExecutor &SetupResponseHandlerProxy::impl()
{
    if (!m_controller) {
        SPDLOG_ERROR("SetupResponseHandlerProxy::impl: the pairing controller is gone");
        VAXON_THROW(std::runtime_error("Class expired"));
    }
    return m_setup;
}

// Same check as impl, for the device-information interface that only executeGetInfoCallback uses.
SetupResponseHandlerProxy::DeviceInfoExecutor &SetupResponseHandlerProxy::implDev()
{
    if (!m_controller) {
        SPDLOG_ERROR("SetupResponseHandlerProxy::implDev: the pairing controller is gone");
        VAXON_THROW(std::runtime_error("Class expired"));
    }
    return m_deviceInfo;
}

// Same check as impl, for the update interface that only executeRebootInOtaMode uses.
SetupResponseHandlerProxy::UpdateExecutor &SetupResponseHandlerProxy::implUpdate()
{
    if (!m_controller) {
        SPDLOG_ERROR("SetupResponseHandlerProxy::implUpdate: the pairing controller is gone");
        VAXON_THROW(std::runtime_error("Class expired"));
    }
    return m_update;
}

// Every set-up forwarder has this shape: the checked accessor first, then the same call with the
// same arguments. A destroyed controller is therefore caught before any argument reaches it.
void SetupResponseHandlerProxy::executeBeginSetupCallback(const std::vector<uint8_t> &key)
{
    VAXON_TRACE_SCOPE();
    impl().executeBeginSetupCallback(key);
}

void SetupResponseHandlerProxy::executeSetupInvalidIntentCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executeSetupInvalidIntentCallback();
}

void SetupResponseHandlerProxy::executeTempKeyDeliveryCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executeTempKeyDeliveryCallback();
}

void SetupResponseHandlerProxy::executeBeginColorCodeStageCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executeBeginColorCodeStageCallback();
}

void SetupResponseHandlerProxy::executePairChallengeAnswerReadyForNextCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executePairChallengeAnswerReadyForNextCallback();
}

void SetupResponseHandlerProxy::executePairChallengeAnswerCompleteCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executePairChallengeAnswerCompleteCallback();
}

// Overload carrying a count. It forwards to the matching overload on the controller, which is
// separate from the one without arguments.
void SetupResponseHandlerProxy::executePairChallengeAnswerCompleteCallback(uint32_t count)
{
    VAXON_TRACE_SCOPE();
    impl().executePairChallengeAnswerCompleteCallback(count);
}

void SetupResponseHandlerProxy::executePairChallengeAnswerFailureCallback(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executePairChallengeAnswerFailureCallback(error);
}

void SetupResponseHandlerProxy::executeCollectAndProcessNextFingerprintSuccessCallback(
    setup_commands_ProcessFingerprintResult result)
{
    VAXON_TRACE_SCOPE();
    impl().executeCollectAndProcessNextFingerprintSuccessCallback(result);
}

void SetupResponseHandlerProxy::executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeCollectAndProcessNextFingerprintFailureCallback(error);
}

void SetupResponseHandlerProxy::executeFingerCollectionReadyForNextCallback_legacy()
{
    VAXON_TRACE_SCOPE();
    impl().executeFingerCollectionReadyForNextCallback_legacy();
}

void SetupResponseHandlerProxy::executeFingerCollectionCompleteCallback_legacy(uint32_t count)
{
    VAXON_TRACE_SCOPE();
    impl().executeFingerCollectionCompleteCallback_legacy(count);
}

void SetupResponseHandlerProxy::executeFingerCollectionFailureCallback_legacy(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeFingerCollectionFailureCallback_legacy(error);
}

void SetupResponseHandlerProxy::executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult result)
{
    VAXON_TRACE_SCOPE();
    impl().executeFingerProcessNextCallback_legacy(result);
}

void SetupResponseHandlerProxy::executeFingerProcessingFailureCallback_legacy(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeFingerProcessingFailureCallback_legacy(error);
}

void SetupResponseHandlerProxy::executeCommitToFlashSuccessCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executeCommitToFlashSuccessCallback();
}

void SetupResponseHandlerProxy::executeCommitToFlashFailureCallback(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeCommitToFlashFailureCallback(error);
}

void SetupResponseHandlerProxy::executeBlePairNotReadyYet()
{
    VAXON_TRACE_SCOPE();
    impl().executeBlePairNotReadyYet();
}

void SetupResponseHandlerProxy::executeBlePairComplete(const std::vector<uint8_t> &key)
{
    VAXON_TRACE_SCOPE();
    impl().executeBlePairComplete(key);
}

void SetupResponseHandlerProxy::executeProcedure9SuccessCallback()
{
    VAXON_TRACE_SCOPE();
    impl().executeProcedure9SuccessCallback();
}

void SetupResponseHandlerProxy::executeProcedure9FailureCallback(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeProcedure9FailureCallback(error);
}

void SetupResponseHandlerProxy::executeSelectedFingerCallback(uint32_t hand, uint32_t finger)
{
    VAXON_TRACE_SCOPE();
    impl().executeSelectedFingerCallback(hand, finger);
}

void SetupResponseHandlerProxy::executeSelectedFingerFailureCallback(const FailureText &error)
{
    VAXON_TRACE_SCOPE();
    impl().executeSelectedFingerFailureCallback(error);
}

// The only device-information callback. It goes through implDev rather than impl, although both
// lead to the same controller.
void SetupResponseHandlerProxy::executeGetInfoCallback(const deviceInfo_ResponseData &info)
{
    VAXON_TRACE_SCOPE();
    implDev().executeGetInfoCallback(info);
}

// The only update callback, routed through implUpdate.
void SetupResponseHandlerProxy::executeRebootInOtaMode()
{
    VAXON_TRACE_SCOPE();
    implUpdate().executeRebootInOtaMode();
}
