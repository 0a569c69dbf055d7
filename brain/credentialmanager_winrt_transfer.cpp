// The transfer of one CTAP message over the FIDO channel: the request framed
// into Control Point writes, the Status notifications put back together, the
// operation time-out and the keep-alive timer.

#include "credentialmanager_winrt.h"

#include "ctap_cbor.h"
#include "logging.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

using vaxon::platform::GattCommunicationStatus;
using vaxon::platform::GattWriteOption;

namespace {

// Frames each CTAP request as one FIDO BLE MSG (0x83) written to the Control Point. The first
// fragment carries a big-endian two-byte length, and continuation fragments carry a sequence
// number that wraps from 0x7F to 0. Only the first write waits for its acknowledgment, up to a
// fixed bound. Status notifications feed the reassembler m_rx, and a complete message stops the
// operation timer and the keep-alive timer before processCtapResponse gets it. admits() uses
// m_ctapState to refuse a second request while one is outstanding, and m_linkGeneration detects a
// teardown during the bounded wait.
constexpr quint8 kMsg = 0x83;
constexpr quint8 kClientPin = 0x06;
constexpr quint8 kCredentialManagement = 0x0A;

} // namespace

void CredentialManagerWinRT::resetRxState()
{
    m_rx.reset();
}

bool CredentialManagerWinRT::admits(const QByteArray &command) const
{
    using namespace CredentialManagement;
    switch (m_ctapState) {
    case NoRequest: return true;
    case GetInfo:
    // Waiting on getInfo or key agreement, the next request must be a clientPIN command. In any
    // later waiting state it must be credential management. With nothing outstanding, any command
    // passes.
    case KeyAgreement: return !command.isEmpty() && quint8(command.at(0)) == kClientPin;
    default: return !command.isEmpty() && quint8(command.at(0)) == kCredentialManagement;
    }
}

void CredentialManagerWinRT::sendCtapCommand(const QByteArray &command, CtapState waitState)
{
    if (!admits(command)) {
        SPDLOG_WARN("Ignoring concurrent CTAP command - already waiting for response in state {}", int(m_ctapState));
        return;
    }
    // Partial reassembly and the duplicate filter are reset, so the new answer cannot be mistaken
    // for the old one.
    resetRxState();
    m_responseProcessed = false;
    m_lastResponse.clear();
    if (waitState != CredentialManagement::NoRequest) {
        // The wait state is set before the write, so an answer that arrives while the write is
        // still pending is routed correctly.
        m_ctapState = waitState;
        SPDLOG_INFO("Set state to {} (waiting for response) - BEFORE write", int(waitState));
    } else {
        SPDLOG_WARN("sendCtapCommand called with Idle state - this should not happen");
    }
    m_operationTimer.start(kOperationTimeoutMs);
    SPDLOG_INFO("Started operation timeout: {} seconds - waiting for device response", kOperationTimeoutMs / 1000);
    SPDLOG_INFO("Queued CTAP command: {} bytes", command.size());

    if (!m_controlPoint) {
        SPDLOG_INFO("Control point characteristic not found in map");
        m_ctapState = CredentialManagement::NoRequest;
        m_operationTimer.stop();
        fail(QStringLiteral("Control point characteristic not available"));
        return;
    }
    try {
        // If the generation changes during the wait, the link was torn down. The send then returns
        // without touching state that belongs to the new link.
        const quint64 generation = m_linkGeneration;
        // The characteristic stays alive for this send even when a teardown
        // during the wait releases the instance's reference.
        const vaxon::platform::FidoGattCharacteristicPtr controlPoint = m_controlPoint;
        const int maxWrite = m_controlPointLength;
        const quint16 length = quint16(command.size());
        // The first fragment gives up 3 bytes to the command byte and the length. With maxWrite 20
        // and a 50-byte command, it carries 17 bytes (20 in total), and 33 bytes are left.
        const int first = std::min<int>(length, maxWrite - 3);
        QByteArray init;
        init.append(char(kMsg));
        init.append(char(length >> 8));
        init.append(char(length & 0xFF));
        init.append(command.left(first));
        SPDLOG_INFO("FIDO BLE packet: payload={} bytes, maxWrite={} bytes", command.size(), maxWrite);
        // Sizes only: the fragments carry the user's passkey data and PIN/UV material.
        SPDLOG_DEBUG("Sending INIT packet: {} bytes", init.size());

        struct Write
        {
            std::atomic<bool> done{false};
            GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
        };
        auto write = std::make_shared<Write>();
        // The callback may run on another thread. It writes status before the release store of
        // done, so the waiting side sees the final status.
        controlPoint->writeValue(init, GattWriteOption::WriteWithResponse, [write](GattCommunicationStatus status) {
            write->status = status;
            write->done.store(true, std::memory_order_release);
        });
        const bool inTime = boundedWait(write->done, kInitWriteWaitMs);
        if (generation != m_linkGeneration) {
            SPDLOG_INFO("Connection closed while the INIT packet was written");
            return;
        }
        if (!inTime) {
            SPDLOG_ERROR("Timeout waiting for INIT packet write");
            m_operationTimer.stop();
            fail(QStringLiteral("Timeout waiting for INIT packet write"));
            return;
        }
        if (write->status != GattCommunicationStatus::Success) {
            SPDLOG_ERROR("WriteWithResponse result: {} (failed)", int(write->status));
            m_ctapState = CredentialManagement::NoRequest;
            m_operationTimer.stop();
            fail(QStringLiteral("INIT packet write failed"));
            return;
        }
        SPDLOG_INFO("WriteWithResponse result: Success");
        SPDLOG_INFO("INIT packet sent successfully (WriteWithResponse): {} bytes", init.size());
        SPDLOG_INFO("*** IMPORTANT: If device requires user authentication, interact with it now ***");
        // Queued to the event loop, so the timer is created on this object's thread after the
        // current call.
        QMetaObject::invokeMethod(this, &CredentialManagerWinRT::startKeepAlive, Qt::QueuedConnection);

        QByteArray remainder = command.mid(first);
        quint8 sequence = 0;
        while (!remainder.isEmpty()) {
            // Each continuation gives up one byte to the sequence number. Continuing the example,
            // the 33 bytes go out as 19 bytes with sequence 0 and 14 bytes with sequence 1.
            const int n = std::min<int>(remainder.size(), maxWrite - 1);
            QByteArray fragment;
            fragment.append(char(sequence));
            fragment.append(remainder.left(n));
            SPDLOG_DEBUG("Sending CONT packet (seq={}): {} bytes", sequence, fragment.size());
            // Continuation writes are not acknowledged, and their results are ignored. A 2 ms
            // pause separates fragments but is skipped after the last one.
            controlPoint->writeValue(fragment, GattWriteOption::WriteWithoutResponse, [](GattCommunicationStatus) {});
            SPDLOG_DEBUG("CONT packet (seq={}) queued: {} bytes", sequence, fragment.size());
            remainder.remove(0, n);
            sequence = sequence == 0x7F ? 0 : sequence + 1;
            if (!remainder.isEmpty())
                QThread::msleep(2);
        }
    } catch (const std::exception &e) {
        SPDLOG_ERROR("WinRT CTAP command error: {}", e.what());
        fail(QStringLiteral("CTAP command error: %1").arg(QString::fromUtf8(e.what())));
    }
}

void CredentialManagerWinRT::startKeepAlive()
{
    // Only one keep-alive timer exists at a time. A second start while it runs does nothing.
    if (m_keepAliveTimer)
        return;
    m_keepAliveTimer = new QTimer(this);
    m_keepAliveTimer->setObjectName(QStringLiteral("keepAliveTimer"));
    m_keepAliveTimer->setInterval(kKeepAliveIntervalMs);
    // On each tick, pending events are processed for up to 100 ms.
    connect(m_keepAliveTimer, &QTimer::timeout, this,
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 100); });
    m_keepAliveTimer->start();
    SPDLOG_INFO("Started keep-alive timer to prevent app suspension during BLE operation");
}

void CredentialManagerWinRT::stopKeepAlive()
{
    if (!m_keepAliveTimer)
        return;
    m_keepAliveTimer->stop();
    // deleteLater destroys the timer through the event loop. Clearing the pointer lets the next
    // start create a new timer.
    m_keepAliveTimer->deleteLater();
    m_keepAliveTimer = nullptr;
}

void CredentialManagerWinRT::onStatusValueChanged(const QByteArray &buffer)
{
    // Pending fragments change nothing. TimedOut ends the flow as a failure.
    const PasskeyStatusReassembler::Result result = m_rx.receive(buffer);
    switch (result.kind) {
    case PasskeyStatusReassembler::Result::Complete: completeResponse(result.response); break;
    case PasskeyStatusReassembler::Result::TimedOut:
        m_operationTimer.stop();
        fail(QStringLiteral("Timeout waiting for complete CTAP response"));
        break;
    case PasskeyStatusReassembler::Result::Pending: break;
    }
}

void CredentialManagerWinRT::completeResponse(const QByteArray &received)
{
    // A copy: the receive buffer that may hold it is cleared below.
    const QByteArray response = received;
    SPDLOG_INFO("CTAP RX complete: {} bytes (status 0x{:02X})", response.size(),
        response.isEmpty() ? 0 : quint8(response.at(0)));
    // The reassembler and both timers are reset before routing, so a handler that sends the next
    // request starts them again cleanly.
    resetRxState();
    m_operationTimer.stop();
    if (m_keepAliveTimer) {
        stopKeepAlive();
        SPDLOG_INFO("Stopped keep-alive timer - response received successfully");
    }
    processCtapResponse(response);
}

void CredentialManagerWinRT::onOperationTimeout()
{
    SPDLOG_ERROR("WinRT operation timeout - no response received from device after {} seconds",
        kOperationTimeoutMs / 1000);
    SPDLOG_ERROR("*** POSSIBLE CAUSES: ***");
    SPDLOG_ERROR("1. Device requires user authentication (touch/press) before responding");
    SPDLOG_ERROR("2. Device not responding to BLE commands");
    SPDLOG_ERROR("3. BLE connection suspended due to app inactivity");
    SPDLOG_ERROR("4. Protocol or framing issue");
    // The log separates a device that sent nothing from one whose fragments never formed a
    // complete message.
    if (m_notificationReceived->load())
        SPDLOG_ERROR("*** RECEIVED SOME NOTIFICATIONS BUT NO VALID RESPONSE ***");
    else
        SPDLOG_ERROR("*** NO NOTIFICATIONS RECEIVED AT ALL ***");
    // The wait state is cleared and the keep-alive timer stopped before the failure is reported
    // and the enumeration cancelled.
    m_ctapState = CredentialManagement::NoRequest;
    if (m_keepAliveTimer) {
        stopKeepAlive();
        SPDLOG_INFO("Stopped keep-alive timer due to timeout");
    }
    fail(QStringLiteral("Operation timeout - device may require user interaction"));
    cancelEnumeration();
}
