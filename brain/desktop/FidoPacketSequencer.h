#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// One 64-byte CTAPHID report as the host writes and reads it. Bytes 0-3 are
// the channel id (little-endian); bit 7 of byte 4 tells an initial packet
// (CMD, BCNTH, BCNTL, 57 data bytes) from a continuation packet (SEQ, 59 data
// bytes).
struct U2FHID_FRAME
{
    static constexpr int Size = 64;
    static constexpr int InitDataSize = 57;
    static constexpr int ContDataSize = 59;

    std::uint8_t bytes[Size];

    std::uint32_t cid() const
    {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
             | std::uint32_t(bytes[3]) << 24;
    }
    bool isInitial() const { return bytes[4] & 0x80; }
    std::uint8_t cmd() const { return bytes[4]; }
    std::uint16_t bcnt() const { return std::uint16_t(bytes[5] << 8 | bytes[6]); }
    std::uint8_t seq() const { return bytes[4] & 0x7F; }
    const std::uint8_t *initData() const { return bytes + 7; }
    const std::uint8_t *contData() const { return bytes + 5; }
};
static_assert(sizeof(U2FHID_FRAME) == U2FHID_FRAME::Size);

// One CTAPHID message, being received or complete. CID 0 stands for none.
struct HidMessage
{
    std::uint8_t cmd = 0;
    std::uint16_t bcnt = 0;
    std::uint32_t cid = 0;
    QByteArray data;
    QByteArray buffer;
    std::uint8_t nextSeq = 0;
    std::int64_t arrivedMs = 0;
};

// Speaks the CTAPHID framing of a FIDO HID authenticator towards a host: it
// reassembles the host's 64-byte output reports into messages, answers INIT,
// PING, WINK and SYNC itself, hands CBOR and MSG requests to its owner and
// cuts the owner's responses back into 64-byte input reports. It never touches
// the device; everything goes through the callbacks below, called
// synchronously on the caller's thread.
class FidoPacketSequencer
{
public:
    static constexpr std::uint32_t BroadcastCid = 0xFFFFFFFF;
    // 57 + 128 continuation packets of 59 bytes.
    static constexpr int MaxMessageSize = 7609;
    static constexpr std::int64_t MessageTimeoutMs = 500;

    enum Command : std::uint8_t {
        Ping = 0x81,
        Msg = 0x83,
        Init = 0x86,
        Wink = 0x88,
        Cbor = 0x90,
        Sync = 0xBC,
        ErrorCmd = 0xBF,
    };
    enum ErrorCode : std::uint8_t {
        ErrInvalidCmd = 0x01,
        ErrInvalidLen = 0x03,
        ErrInvalidSeq = 0x04,
        ErrChannelBusy = 0x06,
        ErrInvalidChannel = 0x0B,
        ErrOther = 0x7F,
    };

    // Set by the owner right after construction.
    // Writes one 64-byte input report; false when the write failed.
    std::function<bool(const QByteArray &report)> send_frame;
    // A complete CBOR request (CTAP command byte and CBOR); true when taken.
    std::function<bool(const QByteArray &request)> cbor_receiver;
    // A complete MSG request (an APDU) with its channel; true when taken.
    std::function<bool(std::uint32_t cid, const QByteArray &apdu)> msg_receiver;
    // Whether MSG (APDU) requests are supported.
    std::function<bool()> apdu_query;
    // Milliseconds since the epoch; replaced by tests.
    std::function<std::int64_t()> now;

    FidoPacketSequencer();

    // Takes one report from the host. True when it was taken (a message still
    // being received in time, or a complete message that found its handler).
    bool processPacket(const U2FHID_FRAME *frame);
    // Answer the pending request; an empty response reports a failed request.
    void writeCborResponse(const QByteArray &response);
    void writeMsgResponse(const QByteArray &response);
    bool sendError(std::uint32_t cid, std::uint8_t code);

private:
    using Handler = std::function<bool(HidMessage *)>;

    bool receiving() const { return m_receiving.cid != 0; }
    void dropMessage() { m_receiving = HidMessage(); }
    bool completeOrWait();

    Handler selectMessageHandler(const HidMessage &message);
    Handler hidMsgHandlePing();
    Handler hidMsgHandleMsg();
    Handler hidMsgHandleInit();
    Handler hidMsgHandleWink();
    Handler hidMsgHandleCbor();
    Handler hidMsgHandleSync();
    bool echo(const HidMessage &message);
    void answerPending(bool &pending, std::uint32_t cid, std::uint8_t cmd, const QByteArray &response,
                       const char *notNeeded);
    bool splitAndSend(const HidMessage &message);

    HidMessage m_receiving;
    std::uint8_t m_lastChannel = 0;
    bool m_cborPending = false;
    bool m_msgPending = false;
    std::uint32_t m_cborCid = 0;
    std::uint32_t m_msgCid = 0;
};
