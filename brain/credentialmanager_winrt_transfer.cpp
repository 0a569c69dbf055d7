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

constexpr quint8 kKeepAlive = 0x82;
constexpr quint8 kMsg = 0x83;
constexpr quint8 kClientPin = 0x06;
constexpr quint8 kCredentialManagement = 0x0A;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

void CredentialManagerWinRT::resetRxState()
{
    m_rxBuffer.clear();
    m_rxExpectedLength = -1;
    m_rxNextSequence = 0;
    m_rxStartedAt = -1;
}

bool CredentialManagerWinRT::admits(const QByteArray &command) const
{
    using namespace CredentialManagement;
    switch (m_ctapState) {
    case NoRequest: return true;
    case GetInfo:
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
    resetRxState();
    m_responseProcessed = false;
    m_lastResponse.clear();
    if (waitState != CredentialManagement::NoRequest) {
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
        const quint64 generation = m_linkGeneration;
        // The characteristic stays alive for this send even when a teardown
        // during the wait releases the instance's reference.
        const vaxon::platform::FidoGattCharacteristicPtr controlPoint = m_controlPoint;
        const int maxWrite = m_controlPointLength;
        const quint16 length = quint16(command.size());
        const int first = std::min<int>(length, maxWrite - 3);
        QByteArray init;
        init.append(char(kMsg));
        init.append(char(length >> 8));
        init.append(char(length & 0xFF));
        init.append(command.left(first));
        SPDLOG_INFO("FIDO BLE packet: payload={} bytes, maxWrite={} bytes", command.size(), maxWrite);
        SPDLOG_DEBUG("Sending INIT packet: {} bytes, hex: {}", init.size(), hex(init));

        struct Write
        {
            std::atomic<bool> done{false};
            GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
        };
        auto write = std::make_shared<Write>();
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
        QMetaObject::invokeMethod(this, &CredentialManagerWinRT::startKeepAlive, Qt::QueuedConnection);

        QByteArray remainder = command.mid(first);
        quint8 sequence = 0;
        while (!remainder.isEmpty()) {
            const int n = std::min<int>(remainder.size(), maxWrite - 1);
            QByteArray fragment;
            fragment.append(char(sequence));
            fragment.append(remainder.left(n));
            SPDLOG_DEBUG("Sending CONT packet (seq={}): {} bytes, hex: {}", sequence, fragment.size(), hex(fragment));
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
    if (m_keepAliveTimer)
        return;
    m_keepAliveTimer = new QTimer(this);
    m_keepAliveTimer->setObjectName(QStringLiteral("keepAliveTimer"));
    m_keepAliveTimer->setInterval(kKeepAliveIntervalMs);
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
    m_keepAliveTimer->deleteLater();
    m_keepAliveTimer = nullptr;
}

void CredentialManagerWinRT::onStatusValueChanged(const QByteArray &buffer)
{
    SPDLOG_DEBUG("Received Status notification fragment: {} bytes, hex: {}", buffer.size(), hex(buffer));
    if (m_rxExpectedLength < 0) {
        const quint8 first = buffer.isEmpty() ? 0 : quint8(buffer.at(0));
        if (buffer.size() >= 3 && first == kKeepAlive) {
            const int length = quint8(buffer.at(1)) << 8 | quint8(buffer.at(2));
            if (length >= 1 && buffer.size() >= 3 + length)
                SPDLOG_INFO("Received CTAPHID_KEEPALIVE: status=0x{:02X} (device is processing/waiting for user "
                            "interaction)",
                    quint8(buffer.at(3)));
            else
                SPDLOG_WARN("Malformed CTAPHID_KEEPALIVE frame, ignoring");
            return;
        }
        if (buffer.size() >= 3 && first == kMsg) {
            m_rxBuffer = buffer.mid(3);
            m_rxExpectedLength = quint8(buffer.at(1)) << 8 | quint8(buffer.at(2));
            m_rxNextSequence = 0;
            m_rxStartedAt = m_clock();
            SPDLOG_INFO("BLE MSG: expected CTAP payload length = {} bytes; got {} in first fragment",
                m_rxExpectedLength, m_rxBuffer.size());
        } else if (buffer.isEmpty() || (first >= 0x1C && first <= 0x3F) || (first >= 0xC0 && first <= 0xF3)) {
            SPDLOG_WARN("Ignoring unexpected first fragment (need 0x83 or CBOR-like): {}", hex(buffer));
            return;
        } else {
            m_rxBuffer = buffer;
            m_rxExpectedLength = -2;
            m_rxNextSequence = 0;
            m_rxStartedAt = m_clock();
            SPDLOG_INFO("Raw-CBOR first fragment: {} bytes (first byte: 0x{:02X})", buffer.size(), first);
        }
    } else {
        if (buffer.isEmpty()) {
            SPDLOG_WARN("Empty continuation fragment");
            return;
        }
        const quint8 sequence = quint8(buffer.at(0));
        if (sequence >= 0x80) {
            SPDLOG_WARN("Invalid SEQ (must be 0x00-0x7F): got 0x{:02X}", sequence);
            resetRxState();
            return;
        }
        if (sequence != m_rxNextSequence) {
            SPDLOG_WARN("SEQ mismatch: expected {}, got {}", m_rxNextSequence, sequence);
            resetRxState();
            return;
        }
        m_rxBuffer.append(buffer.mid(1));
        m_rxNextSequence = quint8((m_rxNextSequence + 1) % 128);
        SPDLOG_DEBUG("BLE CONT seq={} appended, total payload now {} / {}", sequence, m_rxBuffer.size(),
            m_rxExpectedLength);
    }

    // Completion test.
    if (m_rxExpectedLength >= 0 && m_rxBuffer.size() >= m_rxExpectedLength) {
        completeResponse(m_rxBuffer.left(m_rxExpectedLength));
        return;
    }
    if (m_rxExpectedLength == -2 && isUnframedResponseComplete()) {
        completeResponse(m_rxBuffer);
        return;
    }
    const qint64 elapsed = m_rxStartedAt < 0 ? 0 : m_clock() - m_rxStartedAt;
    if (m_rxExpectedLength >= 0 && elapsed > kRxGapLimitMs) {
        SPDLOG_ERROR("Timed out waiting for full CTAP response ({} ms)", elapsed);
        resetRxState();
        m_operationTimer.stop();
        fail(QStringLiteral("Timeout waiting for complete CTAP response"));
        return;
    }
    SPDLOG_DEBUG("Accumulating response fragments: {} bytes total, waiting for more...", m_rxBuffer.size());
}

// An unframed answer is a status byte followed by one CBOR item; it is whole
// once that item is complete and ends no more than 4 bytes before the end.
bool CredentialManagerWinRT::isUnframedResponseComplete() const
{
    int position = 0;
    if (!CtapCbor::skipCompleteItem(m_rxBuffer, position))
        return false;
    if (position >= m_rxBuffer.size())
        return false;
    if (!CtapCbor::skipCompleteItem(m_rxBuffer, position))
        return false;
    return m_rxBuffer.size() - position <= 4;
}

void CredentialManagerWinRT::completeResponse(const QByteArray &received)
{
    // A copy: the receive buffer that may hold it is cleared below.
    const QByteArray response = received;
    SPDLOG_INFO("CTAP RX complete: {} bytes (first 16: {})", response.size(), hex(response.left(16)));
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
    if (m_notificationReceived->load())
        SPDLOG_ERROR("*** RECEIVED SOME NOTIFICATIONS BUT NO VALID RESPONSE ***");
    else
        SPDLOG_ERROR("*** NO NOTIFICATIONS RECEIVED AT ALL ***");
    m_ctapState = CredentialManagement::NoRequest;
    if (m_keepAliveTimer) {
        stopKeepAlive();
        SPDLOG_INFO("Stopped keep-alive timer due to timeout");
    }
    fail(QStringLiteral("Operation timeout - device may require user interaction"));
    cancelEnumeration();
}
