#pragma once

// What the virtual ring knows about itself on the protocol side: identity,
// versions, clock, set-up progress, stored logs and the hooks through which
// tests play the user and the secure element.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "unifiedProtocol.pb.h"

namespace vaxon::sim {

struct RingComponentVersion
{
    uint32_t componentId = 0;
    uint32_t itemId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::optional<uint32_t> patch;
};

// The ring's FIDO function behind the APDU package: it takes the FIDO
// requests among the executed APDUs and hands their answers to polls.
class RingFidoPort
{
public:
    virtual ~RingFidoPort() = default;
    // Whether the bytes are a FIDO request rather than a secure-element APDU.
    virtual bool takesRequest(const QByteArray &apdu) const = 0;
    // Starts one request; false while another one is open.
    virtual bool start(const QByteArray &request) = 0;
    virtual bool hasRequest() const = 0;
    // The answer once the authenticator has it; ends the request.
    virtual std::optional<QByteArray> takeAnswer() = 0;
    virtual void cancel() = 0;
    // The ring's factory reset reaches its authenticator: its passkeys go.
    virtual void factoryReset() = 0;
};

struct RingProtocolState
{
    enum class Mode { Normal, ShippingMode, Bootloader };
    enum class SetupStage { Idle, AwaitingChallenge, Enrolling, ReadyToCommit };

    RingProtocolState();

    // Device information.
    QString manufacturerName = QStringLiteral("Pendravale");
    QString modelNumber = QStringLiteral("XJ3");
    QString hardwareRevision = QStringLiteral("C1");
    QString firmwareRevision = QStringLiteral("6.2.1");
    QString protocolRevision = QStringLiteral("6.0.0");
    QString bleRevision = QStringLiteral("5.3");
    QString fidoRevision = QStringLiteral("2.1.0");
    QString serialNumber = QStringLiteral("XJ3-0001");
    QString macAddress = QStringLiteral("C0:FF:EE:00:00:01");
    QString bootloaderVersion = QStringLiteral("2.0.4");
    uint32_t batteryLevel = 85;
    QList<RingComponentVersion> components;

    // Packages the firmware offers, with their version numbers.
    QList<QPair<int, uint32_t>> packages;

    Mode mode = Mode::Normal;

    // Real-time clock in seconds since the epoch, running from when it was set.
    uint64_t clockBase = 0;
    QElapsedTimer clockRunning;
    uint64_t utcTime() const;
    void setUtcTime(uint64_t seconds);

    // Set-up: the colour code the ring shows, the fingerprint samples it needs.
    // A ring on the radio reads and writes its set-up through the reader and
    // writer, so its advertisement and its answers share one state; a ring
    // without them keeps `setUp` itself.
    bool setUp = false;
    std::function<bool()> setUpReader;
    std::function<void(bool)> setUpWriter;
    bool isSetUp() const { return setUpReader ? setUpReader() : setUp; }
    void setSetUp(bool on)
    {
        if (setUpWriter)
            setUpWriter(on);
        else
            setUp = on;
    }
    SetupStage setupStage = SetupStage::Idle;
    uint32_t pairChallengeCode = 4;
    bool fingerOnSensor = true;
    // 24 images are accepted, the 25th completes the enrolment.
    int samplesRequired = 25;
    int samplesTaken = 0;
    QByteArray setupKey;
    // Each image request waits until the finger touches the sensor (a ring on
    // the radio); without this the ring answers at once.
    bool enrolmentNeedsTouch = false;
    // Answers on demand: the next images rejected (not counted), the next
    // image failing with a reason, images answered by the older enrolment
    // procedure 4, the commit failing with a reason, the clock set refused.
    int rejectImages = 0;
    std::optional<QString> imageFailure;
    bool legacyEnrolment = false;
    std::optional<QString> commitFailure;
    bool clockSetFails = false;

    // Logs kept by the ring, sent in blocks of 512 bytes.
    QByteArray logData;
    bool logTransferActive = false;
    int logTransferPosition = 0;
    int remainingLogBlocks() const;
    // Fills the log with `blocks` full blocks of records: <4-byte
    // little-endian UTC seconds> <level byte> <length byte> <message>, 16
    // records of 32 bytes per block.
    void fillLog(int blocks);
    // Chunks sent (the empty last one included) and transfers the host ended.
    int logChunksSent = 0;
    int logTransfersEnded = 0;

    // Secure element: answers one APDU. Without a handler the ring answers
    // "instruction not supported".
    std::function<QByteArray(const QByteArray &)> apduHandler;
    std::optional<apdu_commands_ScriptHeader> scriptHeader;
    // The secure element's say on the script: told of every accepted header;
    // may refuse an APDU with a message (the package's failure status); may
    // ask for the link to drop once the current answer is out.
    std::function<void(const apdu_commands_ScriptHeader &)> scriptHeaderSet;
    std::function<std::optional<QString>(const QByteArray &)> apduRefusal;
    bool dropLinkAfterAnswer = false;
    // The FIDO authenticator, when the ring has one attached.
    std::shared_ptr<RingFidoPort> fido;

    // Protected operations: requests of these packages wait for a grant from
    // the protected-operations service. The verifier decides whether a grant
    // answers the challenge; by default it must echo the challenge's nonce.
    QSet<int> protectedPackages;
    std::function<bool(const commonDataTypes_AesGcmEncrypted &challenge, const commonDataTypes_AesGcmEncrypted &grant)>
        grantVerifier;
    // Makes the encrypted authorisation request for a request of that package;
    // without one the ring sends random bytes (a service cannot open them).
    std::function<commonDataTypes_AesGcmEncrypted(int package)> challengeMaker;
    // An encrypted lifecycle notification attached to the next answer.
    std::optional<commonDataTypes_AesGcmEncrypted> pendingNotification;
};

} // namespace vaxon::sim
