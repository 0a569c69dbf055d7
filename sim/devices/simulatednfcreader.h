#pragma once

// A simulated NFC reader with the virtual ring on it: select answers 90 00,
// CBOR and MSG messages go to the ring's authenticator. Tests move the reader
// through its states, place or lift the ring, and make an exchange fail.

#include "nfc/nfctransportdevice.h"

#include <QList>
#include <QPointer>

namespace vaxon::sim {

class VirtualAuthenticator;

class SimulatedNfcReader : public NfcTransportDevice
{
    Q_OBJECT

public:
    struct Sent
    {
        qlonglong requestId;
        ApduType type;
        std::optional<QByteArray> payload;
    };

    SimulatedNfcReader(VirtualAuthenticator &authenticator, QObject *parent = nullptr);

    QString readerName() const override { return QStringLiteral("Simulated reader"); }
    void sendApdu(qlonglong requestId, ApduType type, std::optional<QByteArray> payload) override;
    void activateReader() override;
    void deactivateReader() override;
    bool isReaderReady() const override;

    void placeRing(bool placed);
    // The next exchange fails with this text instead of being answered.
    void failNext(const QString &text) { m_failNext = text; }

    const QList<Sent> &sent() const { return m_sent; }
    int activations() const { return m_activations; }

private:
    void answer(qlonglong requestId, ApduType type, uint16_t sw, const QByteArray &payload);

    QPointer<VirtualAuthenticator> m_authenticator;
    QList<Sent> m_sent;
    QString m_failNext;
    int m_activations = 0;
};

} // namespace vaxon::sim
