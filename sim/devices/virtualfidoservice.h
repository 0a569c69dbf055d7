#pragma once

// The FIDO GATT service 0xFFFD of the virtual ring, as the ring's firmware
// plays it: Control Point (write, write without response, each switchable),
// Status (notify), Control Point Length. It reassembles the host's MSG
// fragments, refusing what a real authenticator refuses (writes longer than
// its Control Point Length or the link's MTU allows, a wrong SEQ), hands each
// whole message to the ring's authenticator, sends KEEPALIVE while that works
// or waits for the finger, and answers in Status notifications of at most
// MTU - 3 bytes. Faults on demand and a record of what it received.

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vaxon::platform {
struct GattCharacteristic;
}

namespace vaxon::sim {

class VirtualGattServer;

// What the ring does with one whole FIDO message (a CTAP command byte and
// its CBOR, or a U2F APDU). It answers through `answer` (a CTAP status byte
// and CBOR), at once or later; while it waits for the finger it reports that
// through `keepAlive`.
class FidoMessageHandler
{
public:
    enum class KeepAliveStatus : quint8
    {
        Processing = 0x01,
        UserPresenceNeeded = 0x02,
    };
    using Answer = std::function<void(const QByteArray &response)>;
    using KeepAlive = std::function<void(KeepAliveStatus status)>;

    virtual ~FidoMessageHandler() = default;
    virtual void handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive keepAlive) = 0;
    // The link went down: an answer still owed is no longer wanted.
    virtual void fidoLinkLost() { }
};

class VirtualFidoService : public QObject
{
    Q_OBJECT
public:
    // Frame commands of the FIDO BLE framing.
    static constexpr quint8 kPing = 0x81;
    static constexpr quint8 kKeepAlive = 0x82;
    static constexpr quint8 kMsg = 0x83;
    static constexpr quint8 kError = 0xBF;
    // ERROR codes the device sends.
    static constexpr quint8 kErrInvalidCmd = 0x01;
    static constexpr quint8 kErrInvalidLen = 0x03;
    static constexpr quint8 kErrInvalidSeq = 0x04;
    static constexpr quint8 kErrOther = 0x7F;
    static constexpr int kKeepAliveIntervalMs = 500;

    struct Faults
    {
        bool errorAnswer = false; // every message is answered with ERROR 0x7F
        bool wrongSeq = false; // the first continuation of an answer carries SEQ 0x01
        int fragmentGapMs = 0; // pause between the notifications of one answer (1600: a slow ring)
        bool silent = false; // messages are recorded and never answered
        bool answerWithoutHeader = false; // the answer goes out without its 0x83 header
        bool dropLinkOnMessage = false; // the ring drops the link once a message is complete
        bool cccdNeverConfirmed = false; // the Status CCCD write is never confirmed
        bool failWriteWithResponse = false; // every Control Point write with response fails
    };

    explicit VirtualFidoService(VirtualGattServer *server);

    static QBluetoothUuid serviceUuid();
    static QBluetoothUuid controlPointUuid();
    static QBluetoothUuid statusUuid();
    static QBluetoothUuid controlPointLengthUuid();

    Faults &faults() { return m_faults; }
    // The Control Point's write modes as the ring offers them.
    bool controlPointWrite = true;
    bool controlPointWriteWithoutResponse = true;
    // The raw Control Point Length value, big-endian (any size, any value).
    QByteArray controlPointLength = QByteArray::fromHex("0200");

    // Non-owning; the ring's authenticator.
    void setHandler(FidoMessageHandler *handler) { m_handler = handler; }
    FidoMessageHandler *handler() const { return m_handler; }

    // --- record of what arrived ---
    QList<QByteArray> fragments() const { return m_fragments; } // accepted Control Point writes
    QList<QByteArray> refusedFragments() const { return m_refused; } // writes the ring refused
    QList<QByteArray> messages() const { return m_messages; } // whole reassembled messages
    QList<QByteArray> sentNotifications() const { return m_sent; } // every Status notification sent
    void clearRecord();

    // --- called by the GATT server ---
    QList<platform::GattCharacteristic> characteristics() const;
    QByteArray readControlPointLength() const { return controlPointLength; }
    // A Control Point write; false when the ring refuses it.
    bool receiveControlPoint(const QByteArray &value, bool withResponse);
    void linkLost();

    // Sends an answer (status byte and CBOR) as the ring frames it.
    void sendAnswer(const QByteArray &response);
    void sendKeepAlive(FidoMessageHandler::KeepAliveStatus status);
    void sendErrorFrame(quint8 code);

private:
    int maxWrite() const;
    int notificationSize() const;
    void messageComplete(const QByteArray &message);
    void notify(const QList<QByteArray> &pieces);

    VirtualGattServer *m_server;
    Faults m_faults;
    FidoMessageHandler *m_handler = nullptr;
    // Reassembly of the message being received.
    bool m_receiving = false;
    int m_expectedLength = 0;
    quint8 m_nextSeq = 0;
    QByteArray m_buffer;
    // A message handed to the authenticator and not answered yet; the
    // generation makes answers of an earlier link harmless.
    bool m_busy = false;
    quint64 m_generation = 0;
    FidoMessageHandler::KeepAliveStatus m_keepAliveStatus = FidoMessageHandler::KeepAliveStatus::Processing;
    QTimer m_keepAliveTimer;

    QList<QByteArray> m_fragments;
    QList<QByteArray> m_refused;
    QList<QByteArray> m_messages;
    QList<QByteArray> m_sent;
};

} // namespace vaxon::sim
