/*
 * Gives each set-up answer of RingPairController a body that logs one warning naming the method
 * and does nothing more. Arguments are ignored. No flow state, screen, request, error report or
 * packet-in-progress flag is touched, so an answer handled by these bodies neither advances nor
 * fails the pairing.
 */
#include "ringpaircontroller.h"

#include "logging.h"
#include "ring.h"

// The set-up exchange registers no handler on the pairing connector yet, so
// none of these is reached through the connector; each only logs.
#define UNHANDLED_SETUP_ANSWER() SPDLOG_WARN("Set-up answer {} outside a set-up exchange; ignored", __func__)

// The begin-setup payload is dropped and no GetInfo request follows, so nothing leads on to the
// clock steps from here.
void RingPairController::executeBeginSetupCallback(const std::vector<uint8_t> &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeSetupInvalidIntentCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeTempKeyDeliveryCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeBeginColorCodeStageCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executePairChallengeAnswerReadyForNextCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executePairChallengeAnswerCompleteCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executePairChallengeAnswerCompleteCallback(uint32_t) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executePairChallengeAnswerFailureCallback(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeCollectAndProcessNextFingerprintSuccessCallback(setup_commands_ProcessFingerprintResult)
{
    UNHANDLED_SETUP_ANSWER();
}
void RingPairController::executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &)
{
    UNHANDLED_SETUP_ANSWER();
}
void RingPairController::executeFingerCollectionReadyForNextCallback_legacy() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeFingerCollectionCompleteCallback_legacy(uint32_t) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeFingerCollectionFailureCallback_legacy(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult)
{
    UNHANDLED_SETUP_ANSWER();
}
void RingPairController::executeFingerProcessingFailureCallback_legacy(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeCommitToFlashSuccessCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeCommitToFlashFailureCallback(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeBlePairNotReadyYet() { UNHANDLED_SETUP_ANSWER(); }
// The bonding payload is discarded unread.
void RingPairController::executeBlePairComplete(const std::vector<uint8_t> &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeProcedure9SuccessCallback() { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeProcedure9FailureCallback(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeSelectedFingerCallback(uint32_t, uint32_t) { UNHANDLED_SETUP_ANSWER(); }
void RingPairController::executeSelectedFingerFailureCallback(const FailureText &) { UNHANDLED_SETUP_ANSWER(); }
// The device information is discarded: no ring is updated and neither the duplicate-serial check
// nor the deferred update check runs.
void RingPairController::executeGetInfoCallback(const deviceInfo_ResponseData &) { UNHANDLED_SETUP_ANSWER(); }
// Neither a disconnect nor the delayed update start is queued here.
void RingPairController::executeRebootInOtaMode() { UNHANDLED_SETUP_ANSWER(); }
