#include "virtualauthenticator.h"

#include "ringprotocolstate.h"

#include <QPointer>

#include <memory>

// The ring's APDU package in front of its authenticator: the routing rule
// between FIDO requests and secure-element APDUs, and the answer kept for the
// next poll.

namespace vaxon::sim {

namespace {

bool isCtapCommand(quint8 byte)
{
    switch (byte) {
    case 0x01: case 0x02: case 0x04: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x40: case 0x41:
        return true;
    default:
        return false;
    }
}

// U2F messages: CLA 00 with the register, authenticate or version instruction.
bool isU2fApdu(const QByteArray &apdu)
{
    return apdu.size() >= 4 && apdu.at(0) == 0 && (apdu.at(1) >= 0x01 && apdu.at(1) <= 0x03);
}

class AuthenticatorRingPort : public RingFidoPort, public std::enable_shared_from_this<AuthenticatorRingPort>
{
public:
    explicit AuthenticatorRingPort(VirtualAuthenticator &authenticator)
        : m_authenticator(&authenticator)
    {
    }

    bool takesRequest(const QByteArray &apdu) const override
    {
        return !apdu.isEmpty() && (isCtapCommand(quint8(apdu.at(0))) || isU2fApdu(apdu));
    }

    bool start(const QByteArray &request) override
    {
        if (m_open || !m_authenticator)
            return false;
        m_open = true;
        m_answer.reset();
        if (!isCtapCommand(quint8(request.at(0)))) {
            // No U2F in this authenticator (getInfo offers no U2F_V2).
            m_answer = QByteArray::fromHex("6d00");
            return true;
        }
        std::weak_ptr<AuthenticatorRingPort> self = weak_from_this();
        m_authenticator->request(request, [self](const QByteArray &reply) {
            if (auto port = self.lock())
                port->m_answer = reply;
        });
        return true;
    }

    bool hasRequest() const override { return m_open; }

    std::optional<QByteArray> takeAnswer() override
    {
        if (!m_answer)
            return std::nullopt;
        m_open = false;
        return std::exchange(m_answer, std::nullopt);
    }

    void cancel() override
    {
        if (m_open && m_authenticator)
            m_authenticator->cancel();
    }

    void factoryReset() override
    {
        // A request still open is cancelled by the reset; its answer is not
        // kept for a later poll.
        if (m_authenticator)
            m_authenticator->factoryReset();
        m_open = false;
        m_answer.reset();
    }

private:
    QPointer<VirtualAuthenticator> m_authenticator;
    bool m_open = false;
    std::optional<QByteArray> m_answer;
};

} // namespace

void attachAuthenticator(RingProtocolState &state, VirtualAuthenticator &authenticator)
{
    state.fido = std::make_shared<AuthenticatorRingPort>(authenticator);
}

} // namespace vaxon::sim
