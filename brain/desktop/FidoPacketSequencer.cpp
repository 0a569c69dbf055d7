/*
 * Reassembles CTAPHID output reports into the single message held in m_receiving and dispatches
 * complete messages to per-command handlers. It also frames every answer back into 64-byte reports
 * through splitAndSend and send_frame. An initial packet starts a message; continuation packets
 * must match its channel and sequence. completeOrWait then dispatches the finished message or
 * drops it once it has timed out. CBOR and MSG requests set a pending flag and remember their
 * channel until writeCborResponse or writeMsgResponse answers through answerPending. While either
 * flag is set, no further CBOR or MSG request is dispatched.
 */
#include "FidoPacketSequencer.h"

#include "logging.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The INIT nonce length and the capability bits of the INIT answer.
constexpr int NonceSize = 8;
constexpr std::uint8_t CtapHidProtocolVersion = 2;
constexpr std::uint8_t CapabilityWink = 0x01;
constexpr std::uint8_t CapabilityCbor = 0x04;
constexpr std::uint8_t CapabilityNoMsg = 0x08;

// Little-endian, as U2FHID_FRAME::cid reads it: 0x11223344 becomes 44 33 22 11.
void appendCid(QByteArray &report, std::uint32_t cid)
{
    for (int shift = 0; shift < 32; shift += 8)
        report.append(static_cast<char>((cid >> shift) & 0xFF));
}

} // namespace

// Defaults to the wall clock; the owner may replace now.
FidoPacketSequencer::FidoPacketSequencer()
    : now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

bool FidoPacketSequencer::processPacket(const U2FHID_FRAME *frame)
{
    // A null frame is rejected without any answer to the host.
    if (!frame)
        return false;
    const std::uint32_t cid = frame->cid();
    // CID 0 means "no message" in m_receiving, so it can never carry one.
    if (cid == 0) {
        sendError(0, ErrInvalidChannel);
        return false;
    }

    if (frame->isInitial()) {
        const std::uint8_t command = frame->cmd();
        // SYNC is accepted only while a message is being received; otherwise it is answered with
        // an error.
        if (receiving() && command == Init) {
            SPDLOG_WARN("U2FHID_INIT while waiting for CONT. Resetting.");
            dropMessage();
        }
        if (!receiving() && command == Sync) {
            SPDLOG_ERROR("SYNC frame out of order. Bailing.");
            sendError(cid, ErrInvalidCmd);
            return false;
        }
        // The broadcast channel carries nothing but INIT.
        if (cid == BroadcastCid && command != Init) {
            SPDLOG_ERROR("Non U2FHID_INIT message on broadcast CID.");
            sendError(BroadcastCid, ErrInvalidChannel);
            return false;
        }
        const int bcnt = frame->bcnt();
        // BCNT can reach 65535, but no framable message exceeds 7,609 bytes.
        if (bcnt > MaxMessageSize) {
            SPDLOG_ERROR("BCNT too large ({}). Bailing.", bcnt);
            dropMessage();
            sendError(cid, ErrInvalidLen);
            return false;
        }
        // The packet replaces any message still being received.
        HidMessage message;
        message.arrivedMs = now();
        message.cmd = command;
        message.cid = cid;
        message.bcnt = static_cast<std::uint16_t>(bcnt);
        message.buffer.reserve(bcnt); // at most 7,609 bytes
        // With BCNT 10, ten bytes are taken and the message is already complete. With BCNT 100, 57
        // are taken and 43 are awaited.
        message.buffer.append(reinterpret_cast<const char *>(frame->initData()),
                              std::min(bcnt, U2FHID_FRAME::InitDataSize));
        m_receiving = std::move(message);
        return completeOrWait();
    }

    if (!receiving()) {
        SPDLOG_ERROR("CONT frame out of order. Ignoring");
        return false;
    }
    // A continuation of another channel must not be spliced into this
    // message: that host is told the device is busy, and this one goes on.
    if (cid != m_receiving.cid) {
        SPDLOG_ERROR("CONT frame on CID {:#08x} while receiving on CID {:#08x}", cid, m_receiving.cid);
        sendError(cid, ErrChannelBusy);
        return false;
    }
    // nextSeq starts at 0 and advances even on a mismatch, although a mismatch drops the message.
    const std::uint8_t expected = m_receiving.nextSeq++;
    if (frame->seq() != expected) {
        SPDLOG_ERROR("Bad SEQ in CONT frame ({}). Bailing", frame->seq());
        dropMessage();
        sendError(cid, ErrInvalidSeq);
        return false;
    }
    // After 57 of 100 bytes, 43 are missing, so only 43 of the 59 continuation bytes are kept and
    // the padding is discarded.
    const int missing = m_receiving.bcnt - static_cast<int>(m_receiving.buffer.size());
    m_receiving.buffer.append(reinterpret_cast<const char *>(frame->contData()),
                              std::min(missing, U2FHID_FRAME::ContDataSize));
    return completeOrWait();
}

bool FidoPacketSequencer::completeOrWait()
{
    // The message is moved out and m_receiving reset before the handler runs, so anything the
    // handler triggers finds no message in progress.
    if (m_receiving.buffer.size() >= m_receiving.bcnt) {
        HidMessage message = std::move(m_receiving);
        message.data = message.buffer;
        dropMessage();
        const Handler handler = selectMessageHandler(message);
        if (!handler) {
            SPDLOG_ERROR("\tNo handler for HID message");
            return false;
        }
        // A handler failure is only logged. The message was still taken, so true is returned.
        if (!handler(&message))
            SPDLOG_ERROR("\tError handling HID message");
        return true;
    }
    // The timeout is checked only when a packet arrives, and counted from the initial packet. With
    // arrivedMs 1000 and now 1501, 501 > 500 and the message is dropped.
    if (now() - m_receiving.arrivedMs > MessageTimeoutMs) {
        SPDLOG_ERROR("\tMessage timeout on CID: {:#08x}", m_receiving.cid);
        dropMessage();
        return false;
    }
    return true;
}

FidoPacketSequencer::Handler FidoPacketSequencer::selectMessageHandler(const HidMessage &message)
{
    switch (message.cmd) {
    case Msg:
    case Cbor:
        // One CBOR or MSG request at a time, counted across both kinds.
        if (m_cborPending || m_msgPending) {
            SPDLOG_ERROR("Another CBOR or MSG is already in progress");
            return {};
        }
        return message.cmd == Msg ? hidMsgHandleMsg() : hidMsgHandleCbor();
    case Ping:
        return hidMsgHandlePing();
    case Init:
        return hidMsgHandleInit();
    case Wink:
        return hidMsgHandleWink();
    case Sync:
        return hidMsgHandleSync();
    default:
        SPDLOG_WARN("No channel found for cmd {:#x}", message.cmd);
        return {};
    }
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandleCbor()
{
    return [this](HidMessage *message) {
        // The flag is set before the receiver runs, so a receiver that answers at once through
        // writeCborResponse finds the request pending.
        m_cborPending = true;
        m_cborCid = message->cid;
        const bool accepted = cbor_receiver && cbor_receiver(message->data);
        if (!accepted)
            m_cborPending = false;
        return accepted;
    };
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandleMsg()
{
    return [this](HidMessage *message) {
        // Set early for the same reason as the CBOR flag: a synchronous writeMsgResponse must find
        // the request pending.
        m_msgPending = true;
        m_msgCid = message->cid;
        const bool accepted = msg_receiver && msg_receiver(message->cid, message->data);
        if (!accepted)
            m_msgPending = false;
        return accepted;
    };
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandlePing()
{
    // PING's payload is echoed unchanged on its own channel.
    return [this](HidMessage *message) { return echo(*message); };
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandleSync()
{
    return [this](HidMessage *message) { return echo(*message); };
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandleWink()
{
    return [this](HidMessage *message) {
        SPDLOG_INFO("hid_msg_handle_wink({:p})", static_cast<const void *>(message));
        return echo(*message);
    };
}

FidoPacketSequencer::Handler FidoPacketSequencer::hidMsgHandleInit()
{
    return [this](HidMessage *message) {
        // Without a whole nonce the host could not match the answer to its
        // request.
        if (message->data.size() < NonceSize) {
            SPDLOG_ERROR("INIT with {} data bytes; the nonce needs {}", message->data.size(), NonceSize);
            sendError(message->cid, ErrInvalidLen);
            return false;
        }
        std::uint32_t channel = message->cid;
        if (channel == BroadcastCid) {
            // m_lastChannel is 8 bits wide, so broadcast INITs hand out channels 1 to 255 and wrap
            // from 255 back to 1. An INIT on an existing channel keeps that channel.
            if (++m_lastChannel == 0)
                m_lastChannel = 1;
            channel = m_lastChannel;
        }
        const bool apdu = apdu_query && apdu_query();
        HidMessage answer;
        answer.cmd = Init;
        // The answer goes out on the requesting channel, broadcast included. It carries 8 nonce
        // bytes, 4 channel bytes, the version byte, 3 zero bytes and the capability byte: 17 bytes
        // in all.
        answer.cid = message->cid;
        answer.data = message->data.left(NonceSize);
        appendCid(answer.data, channel);
        answer.data.append(static_cast<char>(CtapHidProtocolVersion));
        answer.data.append(3, '\0'); // device version major, minor, build
        // NOMSG is advertised when apdu_query is unset or returns false.
        answer.data.append(static_cast<char>(apdu ? CapabilityWink | CapabilityCbor
                                                  : CapabilityWink | CapabilityCbor | CapabilityNoMsg));
        return splitAndSend(answer);
    };
}

bool FidoPacketSequencer::echo(const HidMessage &message)
{
    HidMessage answer;
    answer.cmd = message.cmd;
    answer.cid = message.cid;
    answer.data = message.data;
    return splitAndSend(answer);
}

bool FidoPacketSequencer::splitAndSend(const HidMessage &message)
{
    const QByteArray &data = message.data;
    // SEQ would pass 0x7F (and BCNT its 16 bits): such a message cannot be
    // framed, so the host gets an error instead of a corrupted message.
    if (data.size() > MaxMessageSize) {
        SPDLOG_ERROR("Message of {} bytes exceeds {}; sending an error instead", data.size(),
                     MaxMessageSize);
        sendError(message.cid, ErrOther);
        return false;
    }

    // Pads every report to exactly 64 bytes before writing it.
    auto send = [this, &message](QByteArray &report) {
        report.append(U2FHID_FRAME::Size - report.size(), '\0');
        if (send_frame && send_frame(report))
            return true;
        SPDLOG_ERROR("Error calling send_frame: {:#08x}", message.cid);
        return false;
    };

    QByteArray report;
    appendCid(report, message.cid);
    // Sets the initial-packet bit; the command values already carry it.
    report.append(static_cast<char>(message.cmd | 0x80));
    // BCNT is big-endian; a 300-byte payload gives 0x01 0x2C.
    report.append(static_cast<char>((data.size() >> 8) & 0xFF));
    report.append(static_cast<char>(data.size() & 0xFF));
    qsizetype sent = std::min<qsizetype>(data.size(), U2FHID_FRAME::InitDataSize);
    report.append(data.constData(), sent);
    if (!send(report))
        return false;

    // At most 7,609 bytes, 57 travel in the initial packet and the rest in continuations numbered
    // 0 to 127.
    for (std::uint8_t seq = 0; sent < data.size(); ++seq) {
        const qsizetype chunk = std::min<qsizetype>(data.size() - sent, U2FHID_FRAME::ContDataSize);
        report.clear();
        appendCid(report, message.cid);
        report.append(static_cast<char>(seq));
        report.append(data.constData() + sent, chunk);
        sent += chunk;
        if (!send(report))
            return false;
    }
    return true;
}

bool FidoPacketSequencer::sendError(std::uint32_t cid, std::uint8_t code)
{
    HidMessage error;
    error.cmd = ErrorCmd;
    error.cid = cid;
    error.data = QByteArray(1, static_cast<char>(code));
    // A one-byte payload always fits the initial packet, so the size check in splitAndSend never
    // sends another error from here.
    return splitAndSend(error);
}

void FidoPacketSequencer::writeCborResponse(const QByteArray &response)
{
    answerPending(m_cborPending, m_cborCid, Cbor, response, "CBOR response not needed");
}

void FidoPacketSequencer::writeMsgResponse(const QByteArray &response)
{
    answerPending(m_msgPending, m_msgCid, Msg, response, "MSG response not needed");
}

void FidoPacketSequencer::answerPending(bool &pending, std::uint32_t cid, std::uint8_t cmd,
                                        const QByteArray &response, const char *notNeeded)
{
    if (!pending) {
        SPDLOG_ERROR("{}", notNeeded);
        return;
    }
    // Cleared before sending, so a failed send still ends the pending request and frees the way
    // for the next one.
    pending = false;
    // An empty response is the owner's failed request.
    if (response.isEmpty()) {
        sendError(cid, ErrInvalidCmd);
        return;
    }
    HidMessage answer;
    answer.cmd = cmd;
    answer.cid = cid;
    answer.data = response;
    splitAndSend(answer);
}
