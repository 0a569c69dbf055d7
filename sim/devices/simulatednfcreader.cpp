/*
 * Stands in for an NFC reader that the virtual authenticator's ring can lie on. Tests drive the
 * reader's state directly. Each APDU handed to sendApdu is logged, then either failed or answered
 * through apduResponseReceived, and a CBOR message is answered only once the authenticator calls
 * back.
 */
#include "simulatednfcreader.h"

#include "virtualauthenticator.h"

#include <QTimer>

namespace vaxon::sim {

SimulatedNfcReader::SimulatedNfcReader(VirtualAuthenticator &authenticator, QObject *parent)
    : NfcTransportDevice(parent)
    , m_authenticator(&authenticator)
{
}

// Each activation is counted and steps through the connecting states at once, ending in
// WaitingForDevice with no delay.
void SimulatedNfcReader::activateReader()
{
    ++m_activations;
    setReaderState(ConnectingToReader);
    setReaderState(ReaderConnected);
    setReaderState(WaitingForDevice);
}

void SimulatedNfcReader::deactivateReader()
{
    setReaderState(DisconnectingReader);
    setReaderState(ReaderDisconnected);
}

bool SimulatedNfcReader::isReaderReady() const
{
    return readerState() == WaitingForDevice || readerState() == DeviceFound;
}

void SimulatedNfcReader::placeRing(bool placed)
{
    // Only an active reader reacts; before activateReader or after deactivateReader the ring's
    // position is ignored.
    if (readerState() == WaitingForDevice || readerState() == DeviceFound)
        setReaderState(placed ? DeviceFound : WaitingForDevice);
}

void SimulatedNfcReader::answer(qlonglong requestId, ApduType type, uint16_t sw, const QByteArray &payload)
{
    emit apduResponseReceived(requestId, type, sw, payload);
}

void SimulatedNfcReader::sendApdu(qlonglong requestId, ApduType type, std::optional<QByteArray> payload)
{
    // Logged before any check, so sent() also lists exchanges that fail.
    m_sent.append({requestId, type, payload});
    // failNext makes exactly one exchange fail, because std::exchange hands over the text and
    // empties it.
    if (!m_failNext.isEmpty()) {
        emit errorOccured(requestId, std::exchange(m_failNext, QString()));
        return;
    }
    if (readerState() != DeviceFound || !m_authenticator) {
        emit errorOccured(requestId, QStringLiteral("No ring on the reader"));
        return;
    }
    switch (type) {
    case Init:
        answer(requestId, Init, 0x9000, {});
        return;
    case Msg:
        // The authenticator speaks no U2F.
        answer(requestId, Msg, 0x6D00, QByteArray::fromHex("6d00"));
        return;
    case Cbor:
        // The authenticator may answer after the reader is destroyed; the QPointer guard then
        // drops the reply.
        m_authenticator->request(payload.value_or(QByteArray()),
                                 [this, requestId, guard = QPointer<SimulatedNfcReader>(this)](const QByteArray &reply) {
                                     if (guard)
                                         answer(requestId, Cbor, 0x9000, reply);
                                 });
        return;
    }
}

} // namespace vaxon::sim
