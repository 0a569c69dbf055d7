#pragma once

// The ring firmware's side of the protocol: takes one request, as decoded
// bytes or as the framed payload the GATT service received, and produces the
// one answer the ring gives from its own state. Faults can be injected, and
// every request is recorded for assertions.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "ringprotocolstate.h"
#include "unifiedProtocol.pb.h"

namespace vaxon::sim {

class RingProtocolResponder : public QObject
{
    Q_OBJECT

public:
    enum class Fault {
        None,
        ErrorMember,    // the answer holds the error member
        ErrorStatus,    // the package's own refusal (status with an error message, false, ...)
        WrongMember,    // an answer of another package's member
        BadProcId,      // the right member with an unknown procedure id
        Truncated,      // the answer cut short
        OversizedField, // a text or block longer than its field
        Silence,        // no answer at all
        DropLink,       // the link goes down instead of an answer
        OutOfTurn,      // the answer of another step: the start of a log transfer with its first chunk
        Reboot,         // the ring carries the request out, then drops the link without answering
    };

    // Hold: the ring keeps the request and answers it later (an image
    // request waiting for a sensor touch).
    enum class Action { Answer, Silence, DropLink, Hold };

    struct Reply
    {
        Action action = Action::Answer;
        QByteArray bytes;           // the encoded answer (for Answer)
        bool dropLinkAfter = false; // the ring goes away after answering (power off, bootloader)
    };

    struct RecordedRequest
    {
        QByteArray encoded; // as received, terminating zero included
        std::optional<unifiedProtocol_Request> decoded;
        QDateTime received;
    };

    explicit RingProtocolResponder(QObject *parent = nullptr);

    RingProtocolState &state() { return m_state; }
    const RingProtocolState &state() const { return m_state; }

    // One request as its encoded bytes (terminating zero included).
    Reply respond(const QByteArray &encodedRequest);
    // The payload of one ring-service frame: a leading byte, then the encoded
    // request. The answer gets the same leading byte.
    Reply respondToFrame(const QByteArray &framePayload);

    // The next `count` requests (all of them while count < 0), optionally only
    // those of one package, get the fault instead of their normal answer.
    // With `after` > 0 the first `after` matching requests still get their
    // normal answer (a fault in the middle of a transfer).
    void injectFault(Fault fault, int count = 1, int onlyPackage = -1, int after = 0);

    // The finger touched the sensor: the held image request is answered now
    // (as a frame answer, like respondToFrame). Silence when none is held.
    Reply releaseHeldRequest();
    bool holdsRequest() const { return m_held.has_value(); }
    // The firmware's factory reset: not set up, no enrolment under way (its
    // images and a held image request are dropped), the logs erased.
    void factoryReset();
    void clearFaults();

    // Called after the ring carried out a request of `package` (not for a
    // refused one), on the thread the request arrived on.
    void setPerformedHook(std::function<void(int package)> hook) { m_performed = std::move(hook); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    int requestCount(int package) const;
    void clearRecord() { m_requests.clear(); }

private:
    // The firmware's side of a factory reset: set-up, enrolment and logs.
    void forgetFirmwareState();
    void wipeAuthenticator();
    Reply respondDecoded(const unifiedProtocol_Request &request);
    unifiedProtocol_Response answer(const unifiedProtocol_Request &request, bool &dropLinkAfter);
    unifiedProtocol_Response answerPackage(const unifiedProtocol_Request &request, bool &dropLinkAfter);
    std::optional<Fault> takeFault(int package);
    QByteArray faultyAnswer(Fault fault, const unifiedProtocol_Request &request, unifiedProtocol_Response normal);

    RingProtocolState m_state;
    // A reset request was carried out; its wipe of the authenticator waits
    // until the answer is known not to be a refusal.
    bool m_authenticatorWipeDue = false;
    std::function<void(int package)> m_performed;
    QList<RecordedRequest> m_requests;
    std::optional<unifiedProtocol_Request> m_held;
    bool m_releasing = false;
    Fault m_fault = Fault::None;
    int m_faultCount = 0;
    int m_faultPackage = -1;
    int m_faultAfter = 0;
    // A protected request waiting for its grant, and the challenge sent for it.
    std::optional<unifiedProtocol_Request> m_pendingProtected;
    commonDataTypes_AesGcmEncrypted m_challenge{};
};

// Encodes an answer as the ring sends it (no terminating zero).
QByteArray encodeRingResponse(const unifiedProtocol_Response &response);

} // namespace vaxon::sim
