/*
 * Declares a proxy that implements the set-up, device-information and update executor interfaces
 * at once, so one object can serve all three response handlers. Every override has a twin on the
 * controller, reached through a private accessor. The accessors read m_controller, a QPointer that
 * becomes null when the controller is destroyed, and return one of the three references only while
 * it is non-null. enable_shared_from_this lets the proxy hand out shared pointers to itself once
 * it is already owned by one.
 */
#pragma once

#include "protocol/responsehandlers.h"

#include <QPointer>

#include <memory>

class RingPairController;

// The executor the pairing connector's set-up, device-information and update
// handlers call. Handlers may outlive the pairing controller (they hold the
// proxy by a shared pointer): every call forwards to the controller while it
// lives, and once it is gone fails with "Class expired", which the connector
// reports as a protocol error instead of touching a destroyed object.
class SetupResponseHandlerProxy : public dravik::protocol::SetupResponseHandler::CallbackExecutor,
                                  public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor,
                                  public dravik::protocol::UpdateResponseHandler::CallbackExecutor,
                                  public std::enable_shared_from_this<SetupResponseHandlerProxy>
{
public:
    using SetupExecutor = dravik::protocol::SetupResponseHandler::CallbackExecutor;
    using DeviceInfoExecutor = dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor;
    using UpdateExecutor = dravik::protocol::UpdateResponseHandler::CallbackExecutor;
    using FailureText = dravik::protocol::SetupResponseHandler::FailureText;

    // controller must be non-null, because the constructor binds the three references through it
    // immediately.
    explicit SetupResponseHandlerProxy(RingPairController *controller);

    void executeBeginSetupCallback(const std::vector<uint8_t> &key) override;
    void executeSetupInvalidIntentCallback() override;
    void executeTempKeyDeliveryCallback() override;
    void executeBeginColorCodeStageCallback() override;
    void executePairChallengeAnswerReadyForNextCallback() override;
    void executePairChallengeAnswerCompleteCallback() override;
    void executePairChallengeAnswerCompleteCallback(uint32_t count) override;
    void executePairChallengeAnswerFailureCallback(const FailureText &error) override;
    void executeCollectAndProcessNextFingerprintSuccessCallback(setup_commands_ProcessFingerprintResult result) override;
    void executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &error) override;
    void executeFingerCollectionReadyForNextCallback_legacy() override;
    void executeFingerCollectionCompleteCallback_legacy(uint32_t count) override;
    void executeFingerCollectionFailureCallback_legacy(const FailureText &error) override;
    void executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult result) override;
    void executeFingerProcessingFailureCallback_legacy(const FailureText &error) override;
    void executeCommitToFlashSuccessCallback() override;
    void executeCommitToFlashFailureCallback(const FailureText &error) override;
    void executeBlePairNotReadyYet() override;
    void executeBlePairComplete(const std::vector<uint8_t> &key) override;
    void executeProcedure9SuccessCallback() override;
    void executeProcedure9FailureCallback(const FailureText &error) override;
    void executeSelectedFingerCallback(uint32_t hand, uint32_t finger) override;
    void executeSelectedFingerFailureCallback(const FailureText &error) override;

    void executeGetInfoCallback(const deviceInfo_ResponseData &info) override;

    void executeRebootInOtaMode() override;

private:
    // Checked accessors. Each fails while m_controller is null, and every public method goes
    // through one of them.
    SetupExecutor &impl();
    DeviceInfoExecutor &implDev();
    UpdateExecutor &implUpdate();

    // Tracks the controller's lifetime. It is the guard the accessors check, not the path to the
    // executors.
    QPointer<RingPairController> m_controller;
    // Bound once at construction to the same controller seen as each interface. They are never
    // rebound and are valid only while m_controller is non-null.
    SetupExecutor &m_setup;
    DeviceInfoExecutor &m_deviceInfo;
    UpdateExecutor &m_update;
};
