/*
 * The FIDO service of a virtual device, seen over GATT. It offers a control point, a status
 * characteristic and a control-point-length characteristic. receiveControlPoint checks each write,
 * rebuilds framed messages from an initial fragment (command byte, then a two-byte big-endian
 * length) and continuation fragments numbered 0 to 127. It answers pings itself and hands other
 * messages to the handler through messageComplete. Only one message is processed at a time, with
 * keep-alives repeating on a timer while busy. linkLost raises a generation counter so that late
 * handler callbacks are dropped, and every fragment and sent frame stays recorded until
 * clearRecord.
 */
#include "devices/virtualfidoservice.h"

#include "bluetooth/platform/gattcentral.h"
#include "devices/virtualgattserver.h"

namespace vaxon::sim {

namespace {

const QBluetoothUuid kClientConfiguration(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);

// Only the low 16 bits of the length are kept. For example, length 300 gives the bytes 0x01 and
// 0x2C after the command byte.
QByteArray frameHeader(quint8 command, int length)
{
    QByteArray header;
    header.append(char(command));
    header.append(char((length >> 8) & 0xFF));
    header.append(char(length & 0xFF));
    return header;
}

} // namespace

VirtualFidoService::VirtualFidoService(VirtualGattServer *server)
    : QObject(server)
    , m_server(server)
{
    m_keepAliveTimer.setParent(this);
    m_keepAliveTimer.setObjectName(QStringLiteral("FidoKeepAlive"));
    m_keepAliveTimer.setInterval(kKeepAliveIntervalMs);
    // Repeats the last reported status while a message is in progress, and stops itself once the
    // service is idle.
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        if (m_busy)
            sendKeepAlive(m_keepAliveStatus);
        else
            m_keepAliveTimer.stop();
    });
}

QBluetoothUuid VirtualFidoService::serviceUuid()
{
    return QBluetoothUuid(quint16(0xFFFD));
}
QBluetoothUuid VirtualFidoService::controlPointUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF1-DEAA-ECEE-B42F-C9BA7ED623BB"));
}
QBluetoothUuid VirtualFidoService::statusUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF2-DEAA-ECEE-B42F-C9BA7ED623BB"));
}
QBluetoothUuid VirtualFidoService::controlPointLengthUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF3-DEAA-ECEE-B42F-C9BA7ED623BB"));
}

void VirtualFidoService::clearRecord()
{
    m_fragments.clear();
    m_refused.clear();
    m_messages.clear();
    m_sent.clear();
}

QList<platform::GattCharacteristic> VirtualFidoService::characteristics() const
{
    using P = QLowEnergyCharacteristic;
    P::PropertyTypes controlPointProperties;
    if (controlPointWrite)
        controlPointProperties |= P::Write;
    if (controlPointWriteWithoutResponse)
        controlPointProperties |= P::WriteNoResponse;

    platform::GattCharacteristic controlPoint { controlPointUuid(), QStringLiteral("FIDO Control Point"),
        controlPointProperties, {} };
    platform::GattCharacteristic status { statusUuid(), QStringLiteral("FIDO Status"), P::Notify,
        { platform::GattDescriptor {
            kClientConfiguration, QStringLiteral("Client Characteristic Configuration"), statusUuid() } } };
    platform::GattCharacteristic length { controlPointLengthUuid(), QStringLiteral("FIDO Control Point Length"),
        P::Read, {} };
    return { controlPoint, status, length };
}

int VirtualFidoService::maxWrite() const
{
    // The ring takes no fragment longer than the length it announced (when it
    // announced one) or than one ATT write carries.
    int limit = m_server->maxAttributeValue();
    // Reads controlPointLength as a big-endian number. For example, {0x00, 0x14} announces 20,
    // which beats a server limit of 100. Zero, an empty value or an announcement at or above the
    // limit keeps the server limit.
    quint64 announced = 0;
    for (const char byte : controlPointLength)
        announced = (announced << 8) | quint8(byte);
    if (announced > 0 && announced < quint64(limit))
        limit = int(announced);
    return limit;
}

int VirtualFidoService::notificationSize() const
{
    return m_server->maxAttributeValue();
}

bool VirtualFidoService::receiveControlPoint(const QByteArray &value, bool withResponse)
{
    const bool modeOffered = withResponse ? controlPointWrite : controlPointWriteWithoutResponse;
    // A refused write is recorded and returns false. An accepted write returns true even when it
    // only causes an error frame.
    if (!modeOffered || value.isEmpty() || value.size() > maxWrite()
        || (withResponse && m_faults.failWriteWithResponse)) {
        m_refused.append(value);
        return false;
    }
    m_fragments.append(value);

    const quint8 first = quint8(value.at(0));
    // The high bit marks an initial fragment; continuation fragments carry their sequence number
    // in this byte.
    if (first & 0x80) {
        if (first != kMsg && first != kPing) {
            m_receiving = false;
            sendErrorFrame(kErrInvalidCmd);
            return true;
        }
        if (value.size() < 3) {
            m_receiving = false;
            sendErrorFrame(kErrInvalidLen);
            return true;
        }
        // A new initial fragment replaces a message still being received.
        m_receiving = true;
        // An initial fragment needs at least three bytes so that this two-byte length exists.
        m_expectedLength = (quint8(value.at(1)) << 8) | quint8(value.at(2));
        m_nextSeq = 0;
        // The buffer keeps the command byte in front of the payload, so its payload size is size()
        // minus 1.
        m_buffer = QByteArray(1, char(first)) + value.mid(3);
    } else {
        // A continuation with no message under way, or out of order, discards the partial message.
        if (!m_receiving || first != m_nextSeq) {
            m_receiving = false;
            m_buffer.clear();
            sendErrorFrame(kErrInvalidSeq);
            return true;
        }
        // Sequence numbers wrap from 0x7F back to 0.
        m_nextSeq = (m_nextSeq + 1) & 0x7F;
        m_buffer.append(value.mid(1));
    }

    // The message is complete once the payload reaches the announced length, and mid drops any
    // surplus. A length of 0 completes on the initial fragment.
    if (m_buffer.size() - 1 >= m_expectedLength) {
        m_receiving = false;
        const quint8 command = quint8(m_buffer.at(0));
        const QByteArray message = m_buffer.mid(1, m_expectedLength);
        m_buffer.clear();
        // A ping is echoed back with its own payload, without involving the handler.
        if (command == kPing)
            notify({ frameHeader(kPing, message.size()) + message });
        else
            messageComplete(message);
    }
    return true;
}

void VirtualFidoService::messageComplete(const QByteArray &message)
{
    m_messages.append(message);
    // The faults are checked in a fixed order: dropping the link wins over silence, and silence
    // wins over an error answer.
    if (m_faults.dropLinkOnMessage) {
        m_server->dropLink();
        return;
    }
    if (m_faults.silent)
        return;
    if (m_faults.errorAnswer) {
        sendErrorFrame(kErrOther);
        return;
    }
    if (m_busy || !m_handler) {
        // One message at a time; a ring without an authenticator cannot answer.
        sendErrorFrame(kErrOther);
        return;
    }
    m_busy = true;
    m_keepAliveStatus = FidoMessageHandler::KeepAliveStatus::Processing;
    sendKeepAlive(m_keepAliveStatus);
    m_keepAliveTimer.start();
    // The captured generation lets callbacks from before a link loss be told apart from current
    // ones.
    const quint64 generation = m_generation;
    m_handler->handleFidoMessage(
        message,
        [this, generation](const QByteArray &response) {
            if (generation != m_generation || !m_busy)
                return;
            m_busy = false;
            m_keepAliveTimer.stop();
            sendAnswer(response);
        },
        [this, generation](FidoMessageHandler::KeepAliveStatus status) {
            if (generation != m_generation || !m_busy)
                return;
            m_keepAliveStatus = status;
            sendKeepAlive(status);
        });
}

void VirtualFidoService::linkLost()
{
    ++m_generation;
    m_receiving = false;
    m_buffer.clear();
    m_keepAliveTimer.stop();
    if (m_busy) {
        m_busy = false;
        if (m_handler)
            m_handler->fidoLinkLost();
    }
}

void VirtualFidoService::sendAnswer(const QByteArray &response)
{
    const int size = notificationSize();
    QList<QByteArray> pieces;
    if (m_faults.answerWithoutHeader) {
        for (int offset = 0; offset < response.size(); offset += size)
            pieces.append(response.mid(offset, size));
    } else {
        // Example with size 20 and a 40-byte response: a header plus 17 bytes, then sequence 0
        // with 19 bytes, then sequence 1 with 4 bytes. An empty response sends the header alone.
        pieces.append(frameHeader(kMsg, response.size()) + response.left(size - 3));
        // The wrongSeq fault numbers continuations from 1 instead of 0.
        quint8 seq = m_faults.wrongSeq ? 1 : 0;
        for (int offset = size - 3; offset < response.size(); offset += size - 1) {
            pieces.append(QByteArray(1, char(seq)) + response.mid(offset, size - 1));
            seq = (seq + 1) & 0x7F;
        }
    }
    notify(pieces);
}

void VirtualFidoService::sendKeepAlive(FidoMessageHandler::KeepAliveStatus status)
{
    notify({ frameHeader(kKeepAlive, 1) + QByteArray(1, char(status)) });
}

void VirtualFidoService::sendErrorFrame(quint8 code)
{
    notify({ frameHeader(kError, 1) + QByteArray(1, char(code)) });
}

void VirtualFidoService::notify(const QList<QByteArray> &pieces)
{
    // Every frame is recorded before it is handed to the server, which sends the pieces with the
    // fault's gap between them.
    m_sent.append(pieces);
    m_server->notifyLater(serviceUuid(), statusUuid(), pieces, m_faults.fragmentGapMs);
}

} // namespace vaxon::sim
