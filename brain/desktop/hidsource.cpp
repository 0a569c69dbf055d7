/*
 * Bridges a virtual HID back end to the FIDO proxy. Permission is asked for first; once it is
 * granted, the back end is opened with this source as its weakly held observer. Each host open
 * starts a session and a fresh CTAPHID sequencer, whose callbacks deliver complete CBOR and MSG
 * requests here. At most one command per session is pending, held in m_pending. The proxy's reply,
 * its failure or a host close clears it.
 */
#include "desktop/hidsource.h"

#include "logging.h"

#include <QPointer>

namespace {
// Status words of refused APDUs.
constexpr quint16 kSwWrongData = 0x6F00;
constexpr quint16 kSwClaNotSupported = 0x6E00;
constexpr quint16 kSwInsNotSupported = 0x6D00;

// Big-endian: 0x1234 becomes the bytes 0x12, 0x34.
QByteArray statusWord(quint16 word)
{
    QByteArray bytes;
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
    return bytes;
}
} // namespace

HidSource::HidSource(AbstractHid *backend)
    : m_hid(backend)
{
    // Qt deletes the back end together with the source.
    m_hid->setParent(this);
}

HidSource::~HidSource() = default;

void HidSource::start()
{
    m_permissionPending = true;
    // The guard drops a permission answer that arrives after the source is gone.
    QPointer<HidSource> self(this);
    m_hid->requestPermission([self](bool granted) {
        if (self)
            self->hidPermissionResult(granted);
    });
}

void HidSource::stop()
{
    // Nothing is closed while permission is still being asked for; that request stays outstanding.
    if (m_permissionPending) {
        SPDLOG_ERROR("Called when requesting permission for HID");
        return;
    }
    m_hid->closeDevice();
}

void HidSource::hidPermissionResult(bool granted)
{
    // Ignores any answer after the first one, and one that arrives without a start.
    if (!m_permissionPending)
        return;
    m_permissionPending = false;
    if (!granted) {
        SPDLOG_ERROR("HID not permitted by user");
        return;
    }
    // weak_from_this is empty unless a shared pointer owns the source, and then the back end could
    // reach no observer.
    m_hid->openDevice(AbstractHid::fidoReportDescriptor(), weak_from_this());
}

void HidSource::hidClientOpen()
{
    // A second open is refused while a session or command exists; the first session keeps running.
    if (m_pending.isValid() || m_session.isValid()) {
        SPDLOG_ERROR("HID open received while another command {} or session {} was pending", m_pending, m_session);
        return;
    }
    m_session = FidoCommandId::newSession();
    m_sequencer.emplace();
    m_sequencer->send_frame = [this](const QByteArray &report) {
        return m_session.isValid()
            && m_hid->writeReport(reinterpret_cast<const quint8 *>(report.constData()), int(report.size()));
    };
    m_sequencer->cbor_receiver = [this](const QByteArray &request) { return cborReceived(request); };
    m_sequencer->msg_receiver = [this](std::uint32_t cid, const QByteArray &apdu) { return msgReceived(cid, apdu); };
    m_sequencer->apdu_query = [this] { return advertiseAPDU(); };
    SPDLOG_INFO("Created FIDO session {}", m_session);
}

void HidSource::endSession()
{
    m_session = FidoCommandId();
    // Destroying the sequencer drops its callbacks, so no later packet reaches cborReceived or
    // msgReceived.
    m_sequencer.reset();
}

void HidSource::hidClientClosed()
{
    endSession();
    if (m_pending.isValid()) {
        SPDLOG_WARN("Pending HID request {} aborted", m_pending);
        // m_pending is cleared before the signal, so a reply that a handler sends with the old id
        // is refused as stale.
        const FidoCommandId old = std::exchange(m_pending, FidoCommandId());
        emit requestAborted(old);
    } else {
        SPDLOG_INFO("HID closed but no pending command");
    }
}

void HidSource::hidError(const QString &text)
{
    endSession();
    if (m_pending.isValid()) {
        SPDLOG_ERROR("Aborting current command {} with error {}", m_pending, text);
        const FidoCommandId old = std::exchange(m_pending, FidoCommandId());
        emit requestAborted(old);
    }
}

bool HidSource::hidFrameReceived(const U2FHID_FRAME &frame)
{
    // Frames that come before a host open or after a close find no sequencer and are refused.
    if (!m_sequencer) {
        SPDLOG_ERROR("HID packet sequencer inactive");
        return false;
    }
    return m_sequencer->processPacket(&frame);
}

bool HidSource::cborReceived(const QByteArray &request)
{
    if (!m_session.isValid()) {
        SPDLOG_ERROR("Received CBOR without active session");
        return false;
    }
    // One command per session at a time: a second request that comes before the reply is refused.
    if (m_pending.isValid()) {
        SPDLOG_ERROR("Received CBOR with already pending command");
        return false;
    }
    // The reply must carry the id handed out here to be accepted.
    m_pending = FidoCommandId::nextCommand(m_session);
    SPDLOG_INFO("Allocated new session command {}", m_pending);
    emit requestReceived(RawCBor, request, m_pending);
    return true;
}

bool HidSource::msgReceived(std::uint32_t, const QByteArray &bytes)
{
    if (!m_session.isValid()) {
        SPDLOG_ERROR("Received MSG without active session");
        return false;
    }
    if (m_pending.isValid()) {
        SPDLOG_ERROR("Received MSG with already pending command");
        return false;
    }
    const APDU apdu(bytes);
    std::optional<quint16> refusal;
    if (!apdu.isValid()) {
        SPDLOG_ERROR("APDU is not valid");
        refusal = kSwWrongData;
    } else if (apdu.cla() != 0) {
        SPDLOG_ERROR("Invalid CLA {:#x}", apdu.cla());
        refusal = kSwClaNotSupported;
    } else if (!((apdu.ins() >= 0x01 && apdu.ins() <= 0x03) || (apdu.ins() >= 0x40 && apdu.ins() <= 0xBF))) {
        SPDLOG_ERROR("Invalid INS {:#x}", apdu.ins());
        refusal = kSwInsNotSupported;
    }
    if (refusal) {
        // The sequencer marked the MSG pending before asking us: answer it
        // with the status word; our false then un-marks nothing more.
        m_sequencer->writeMsgResponse(statusWord(*refusal));
        return false;
    }
    m_pending = FidoCommandId::nextCommand(m_session);
    SPDLOG_INFO("Allocated new session command {}", m_pending);
    emit apduReceived(apdu, m_pending);
    return true;
}

void HidSource::replyToRequest(QByteArray responseCbor, FidoCommandId requestID)
{
    // Only the pending command's id is accepted. A duplicate reply, or one that comes after a
    // close, finds m_pending cleared and is dropped.
    if (!(requestID == m_pending) || !m_pending.isValid()) {
        SPDLOG_ERROR("Passed invalid request ID {}, but expected {}", requestID, m_pending);
        return;
    }
    m_pending = FidoCommandId();
    // After the host has closed, the sequencer is gone and the reply is discarded.
    if (m_sequencer)
        m_sequencer->writeCborResponse(responseCbor);
}

void HidSource::writeApduReply(QByteArray reply, FidoCommandId requestID)
{
    if (!(requestID == m_pending) || !m_pending.isValid()) {
        SPDLOG_ERROR("Passed invalid request ID {}, but expected {}", requestID, m_pending);
        return;
    }
    m_pending = FidoCommandId();
    if (m_sequencer)
        m_sequencer->writeMsgResponse(reply);
}

void HidSource::requestFailed(QString errorMessage, FidoCommandId requestID)
{
    if (!(requestID == m_pending) || !m_pending.isValid()) {
        SPDLOG_ERROR("Passed invalid request ID {}, but expected {}", requestID, m_pending);
        return;
    }
    m_pending = FidoCommandId();
    SPDLOG_ERROR("HID request {} failed - {}", requestID, errorMessage);
    if (m_sequencer) {
        m_sequencer->writeCborResponse({});
        m_sequencer->writeMsgResponse({});
    }
}
