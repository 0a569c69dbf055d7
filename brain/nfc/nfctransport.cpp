/*
 * Runs FIDO requests over a platform NFC reader. The reader comes from a process-wide factory that
 * the platform sets; without one the transport has no device and reports requests as unsupported.
 * At most one request is pending at a time. Its frame is stored and an Init message selects the
 * authenticator. The answer to Init releases the stored CBOR or MSG bytes, and the answer to those
 * ends the request and is emitted with its id.
 */
#include "nfctransport.h"

#include "logging.h"

#include <QCoreApplication>

namespace {

NfcTransportDevice::Factory &factory()
{
    // A function-local static is constructed on its first use, whichever file calls first.
    static NfcTransportDevice::Factory instance;
    return instance;
}

} // namespace

NfcTransportDevice::NfcTransportDevice(QObject *parent)
    : QObject(parent)
{
}

NfcTransportDevice::~NfcTransportDevice() = default;

void NfcTransportDevice::setFactory(Factory make)
{
    factory() = std::move(make);
}

NfcTransportDevice *NfcTransportDevice::create(QObject *parent)
{
    return factory() ? factory()(parent) : nullptr;
}

void NfcTransportDevice::setReaderState(ReaderState state)
{
    if (m_readerState == state)
        return;
    m_readerState = state;
    emit readerStateChanged(state);
}

NfcTransport::NfcTransport(QObject *parent)
    : FidoTransport(parent)
    , m_device(NfcTransportDevice::create(this))
{
    if (!m_device)
        return;
    connect(m_device.data(), &NfcTransportDevice::readerStateChanged, this,
            [](NfcTransportDevice::ReaderState state) { SPDLOG_INFO("NFC reader state changed to {}", state); });
    // The connection is queued, so a device that answers from inside sendApdu does not re-enter
    // this transport before startExchange has returned.
    connect(m_device.data(), &NfcTransportDevice::apduResponseReceived, this, &NfcTransport::deviceAnswered,
            Qt::QueuedConnection);
    connect(m_device.data(), &NfcTransportDevice::errorOccured, this, &NfcTransport::deviceFailed,
            Qt::QueuedConnection);
}

NfcTransport::~NfcTransport() = default;

void NfcTransport::activate()
{
    if (m_device)
        m_device->activateReader();
}

void NfcTransport::deactivate()
{
    if (m_device)
        m_device->deactivateReader();
}

void NfcTransport::connectToTransport(const FidoCommandId &requestID)
{
    if (m_pending.isValid()) {
        emit transportError(requestID, tr("NFC reader request already in progress"));
        return;
    }
    if (!m_device) {
        emit transportError(requestID, tr("NFC reader not supported"));
        return;
    }
    if (!m_device->isReaderReady()) {
        emit transportError(requestID, tr("NFC reader not available yet"));
        return;
    }
    SPDLOG_INFO("Connect to transport");
    // The request only becomes pending here; the reader is not contacted until a frame is sent.
    m_pending = requestID;
    emit transportConnected(requestID);
}

void NfcTransport::disconnectFromTransport(const FidoCommandId &requestID)
{
    if (requestID != m_pending)
        return;
    SPDLOG_INFO("Disconnect active target {}", requestID);
    m_pending = FidoCommandId();
}

void NfcTransport::startExchange(const FidoCommandId &id, bool cbor, const QByteArray &bytes)
{
    // A frame for another request while one is pending is dropped without an error. A frame sent
    // without a prior connect starts a request by itself.
    if (m_pending.isValid() && id != m_pending)
        return;
    if (!m_device) {
        emit transportError(id, tr("NFC reader not supported"));
        return;
    }
    m_pending = id;
    m_cborMode = cbor;
    (cbor ? m_waitingCbor : m_waitingMsg) = bytes;
    m_device->sendApdu(id.command(), NfcTransportDevice::Init, std::nullopt);
}

void NfcTransport::sendCborFrame(FidoControllerSource::CborType type, const QByteArray &cbor,
                                 const FidoCommandId &requestID)
{
    if (m_pending.isValid() && requestID != m_pending)
        return;
    SPDLOG_INFO("Send CBOR frame {} to NFC device", type);
    startExchange(requestID, true, cbor);
}

void NfcTransport::sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID)
{
    if (m_pending.isValid() && requestID != m_pending)
        return;
    SPDLOG_INFO("Send MSG frame to NFC device");
    startExchange(requestID, false, apdu.bytes());
}

bool NfcTransport::isPendingNumber(qlonglong requestId) const
{
    // The device reports only the numeric command, so answers are matched on that number alone.
    return m_pending.isValid() && m_pending.command() == requestId;
}

void NfcTransport::deviceAnswered(qlonglong requestId, NfcTransportDevice::ApduType type, uint16_t,
                                  const QByteArray &payload)
{
    if (!isPendingNumber(requestId) || !m_device)
        return;
    // The id is copied before pending is cleared, since the emitted handlers may start the next
    // request.
    const FidoCommandId id = m_pending;
    switch (type) {
    case NfcTransportDevice::Init:
        if (m_cborMode) {
            SPDLOG_INFO("Found Ring device. Send CBOR");
            // std::exchange hands over the bytes and empties the buffer, so they are sent once.
            // The request stays pending until this answer arrives.
            m_device->sendApdu(requestId, NfcTransportDevice::Cbor, std::exchange(m_waitingCbor, QByteArray()));
        } else {
            SPDLOG_INFO("Found Ring device. Send MSG");
            m_device->sendApdu(requestId, NfcTransportDevice::Msg, std::exchange(m_waitingMsg, QByteArray()));
        }
        return;
    case NfcTransportDevice::Cbor:
        SPDLOG_INFO("CBOR response received");
        // Pending is cleared before emitting, so a handler can send the next request at once
        // instead of being turned away as a different id.
        m_pending = FidoCommandId();
        emit cborResponseReceived(id, payload);
        return;
    case NfcTransportDevice::Msg:
        SPDLOG_INFO("MSG response received");
        m_pending = FidoCommandId();
        emit apduResponseReceived(id, payload);
        return;
    }
}

void NfcTransport::deviceFailed(qlonglong requestId, const QString &text)
{
    if (!isPendingNumber(requestId))
        return;
    SPDLOG_WARN("CBOR request failed - {}", text);
    const FidoCommandId id = m_pending;
    m_waitingCbor.clear();
    m_pending = FidoCommandId();
    emit transportError(id, text);
}
