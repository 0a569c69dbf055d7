/*
 * Answers request frames from the virtual ring's link with nanopb-encoded protobuf responses,
 * acting as the ring firmware over a changeable RingProtocolState. A frame goes through
 * respondToFrame, which strips its first byte, then respond, which records and decodes it, then
 * respondDecoded, which handles held image requests, injected faults and rollback. From there,
 * answer checks the package and handles protected-operation grants, and answerPackage carries out
 * each package's procedures. Faults set by injectFault are taken one matching request at a time by
 * takeFault, and either stop the answer or change its bytes in faultyAnswer. An image request
 * waiting for a sensor touch is kept in m_held until releaseHeldRequest, and a request for a
 * protected package waits in m_pendingProtected until a grant arrives.
 */
#include "ringprotocolresponder.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>

#include <pb_decode.h>
#include <pb_encode.h>

namespace vaxon::sim {

namespace {

using Response = unifiedProtocol_Response;

// Copies at most N-1 UTF-8 bytes into the fixed char array and zero-fills the rest, so the field
// always ends in a null byte; with N = 4, "hello" is stored as "hel" followed by one zero.
template<std::size_t N>
void setText(char (&field)[N], const QString &text)
{
    const QByteArray utf8 = text.toUtf8().left(static_cast<qsizetype>(N - 1));
    std::memset(field, 0, N);
    std::memcpy(field, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Fills a nanopb bytes block with as many bytes as its data array holds and sets the length to
// match; extra bytes are dropped, so 600 bytes into a 512-byte array keep the first 512 with
// length 512.
template<typename Block>
void setBlock(Block &block, const QByteArray &bytes)
{
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), sizeof block.data);
    block.length = static_cast<uint32_t>(length);
    std::memcpy(block.data, bytes.constData(), length);
}

// bounded(256) yields 0 to 255, so every byte value can occur.
void randomBytes(uint8_t *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(QRandomGenerator::global()->bounded(256));
}

// Every answer starts here: a zeroed response that echoes the request's package id and timestamp
// and selects the member; callers fill that member afterwards.
Response emptyAnswer(const unifiedProtocol_Request &request, pb_size_t member)
{
    Response response;
    std::memset(&response, 0, sizeof response);
    response.packageId = request.packageId;
    response.timestamp = request.timestamp;
    response.which_member = member;
    return response;
}

// The error keeps the request's package id and timestamp so the host can match it; setText cuts
// the details to the field's size.
Response errorAnswer(const unifiedProtocol_Request &request, uint32_t id, const QString &details)
{
    Response response = emptyAnswer(request, unifiedProtocol_Response_error_tag);
    response.member.error.errorId = id;
    setText(response.member.error.details, details);
    return response;
}

// Error ids the firmware uses.
constexpr uint32_t kMalformedRequest = 1;
constexpr uint32_t kUnsupportedPackage = 2;
constexpr uint32_t kUnsupportedProcedure = 3;
constexpr uint32_t kInvalidState = 4;
constexpr uint32_t kSimulatedFailure = 5;
constexpr uint32_t kAuthorisationRefused = 6;

// Names given by the package query; an id without a name here, such as 5, is answered with an
// empty text.
QString packageName(int package)
{
    switch (package) {
    case 2: return QStringLiteral("apdu");
    case 12: return QStringLiteral("PackageQuery");
    case 15: return QStringLiteral("reset");
    case 16: return QStringLiteral("setup");
    case 19: return QStringLiteral("system");
    case 20: return QStringLiteral("Logging");
    case 22: return QStringLiteral("DeviceInfo");
    case 24: return QStringLiteral("rtc_sync");
    case 25: return QStringLiteral("update");
    case 29: return QStringLiteral("protected_operations");
    default: return {};
    }
}

// The request member each package must carry.
pb_size_t requestMemberOf(int package)
{
    // Zero means no member belongs to the package; answer() refuses such a package even when the
    // request's member tag is zero as well.
    switch (package) {
    case 2: return unifiedProtocol_Request_apduCommands_tag;
    case 5: return unifiedProtocol_Request_package5_tag;
    case 12: return unifiedProtocol_Request_packageQuery_tag;
    case 15: return unifiedProtocol_Request_resetCommands_tag;
    case 16: return unifiedProtocol_Request_setupCommands_tag;
    case 19: return unifiedProtocol_Request_system_tag;
    case 20: return unifiedProtocol_Request_logging_tag;
    case 22: return unifiedProtocol_Request_deviceInfo_tag;
    case 24: return unifiedProtocol_Request_rtcSync_tag;
    case 25: return unifiedProtocol_Request_update_tag;
    case 29: return unifiedProtocol_Request_protectedOperations_tag;
    default: return 0;
    }
}

// Hand-written answers for fields that the structures cannot overfill.
QByteArray varint(quint64 v)
{
    // Base-128 varint, low seven bits first, high bit set while more follow: 300 becomes 0xAC 0x02
    // (300 & 0x7f is 0x2C, plus 0x80; 300 >> 7 is 2). The do-while makes zero encode as a single
    // zero byte.
    QByteArray out;
    do {
        char byte = static_cast<char>(v & 0x7f);
        v >>= 7;
        if (v)
            byte = static_cast<char>(byte | 0x80);
        out += byte;
    } while (v);
    return out;
}

QByteArray lengthDelimited(int field, const QByteArray &payload)
{
    // A length-delimited field is its key (field << 3 | 2), the payload's byte length, then the
    // payload; field 18 gives key 146, encoded as 0x92 0x01.
    return varint((quint64(field) << 3) | 2) + varint(quint64(payload.size())) + payload;
}

} // namespace

QByteArray encodeRingResponse(const unifiedProtocol_Response &response)
{
    // The buffer is sized to the largest encoding the generated size constant allows and then cut
    // to the bytes written; a failed encode returns an empty array, which the frame path still
    // prefixes with its zero byte.
    QByteArray buffer(unifiedProtocol_Response_size, '\0');
    pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t *>(buffer.data()),
                                                 static_cast<std::size_t>(buffer.size()));
    if (!pb_encode(&stream, unifiedProtocol_Response_fields, &response))
        return {};
    buffer.resize(static_cast<qsizetype>(stream.bytes_written));
    return buffer;
}

RingProtocolResponder::RingProtocolResponder(QObject *parent)
    : QObject(parent)
{
}

int RingProtocolResponder::requestCount(int package) const
{
    // Only requests that decoded are counted; empty frames and unreadable payloads are recorded
    // but match no package.
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(), [package](const RecordedRequest &r) {
        return r.decoded && static_cast<int>(r.decoded->packageId) == package;
    }));
}

void RingProtocolResponder::injectFault(Fault fault, int count, int onlyPackage, int after)
{
    // count limits how many matching requests get the fault and a negative count never runs out;
    // onlyPackage restricts it to one package id when zero or more; after lets that many matching
    // requests through first.
    m_fault = fault;
    m_faultCount = count;
    m_faultPackage = onlyPackage;
    m_faultAfter = after;
}

void RingProtocolResponder::clearFaults()
{
    // A package filter of -1 means any package, matching the test in takeFault.
    m_fault = Fault::None;
    m_faultCount = 0;
    m_faultPackage = -1;
    m_faultAfter = 0;
}

// Called once per request that reaches the fault check. The package filter comes before the after
// counter, so only the chosen package's requests are skipped. With injectFault(Silence, 2, 19, 1):
// the first package-19 request passes and brings after to 0, the next two get the fault, the
// second of them switches it off, and other packages are never touched.
std::optional<RingProtocolResponder::Fault> RingProtocolResponder::takeFault(int package)
{
    if (m_fault == Fault::None || m_faultCount == 0)
        return std::nullopt;
    if (m_faultPackage >= 0 && m_faultPackage != package)
        return std::nullopt;
    if (m_faultAfter > 0) {
        --m_faultAfter;
        return std::nullopt;
    }
    const Fault fault = m_fault;
    // Only a positive count counts down; when it reaches zero the fault is set to None so the
    // first check ends it.
    if (m_faultCount > 0 && --m_faultCount == 0)
        m_fault = Fault::None;
    return fault;
}

RingProtocolResponder::Reply RingProtocolResponder::respondToFrame(const QByteArray &framePayload)
{
    // An empty frame has no first byte to strip: it is recorded undecoded and left unanswered.
    if (framePayload.isEmpty()) {
        m_requests.append({framePayload, std::nullopt, QDateTime::currentDateTimeUtc()});
        return {Action::Silence, {}, false};
    }
    // The frame's first byte is removed before decoding and a zero byte is put in front of each
    // answer; Silence, Hold and DropLink carry no bytes, so nothing is prefixed.
    Reply reply = respond(framePayload.mid(1));
    if (reply.action == Action::Answer)
        reply.bytes.prepend(char(0));
    return reply;
}

void RingProtocolResponder::factoryReset()
{
    // Unlike a reset request, whose wipe waits until its answer stands, a reset from the device
    // wipes the authenticator at once.
    forgetFirmwareState();
    wipeAuthenticator();
}

void RingProtocolResponder::wipeAuthenticator()
{
    // The log-in credentials go with the reset, whichever way into the ring
    // stored them.
    if (m_state.fido)
        m_state.fido->factoryReset();
}

// Clears set-up progress, any held image request and the stored log together with a transfer in
// progress; the mode and counters such as logChunksSent and logTransfersEnded are not touched
// here.
void RingProtocolResponder::forgetFirmwareState()
{
    RingProtocolState &s = m_state;
    s.setSetUp(false);
    s.setupStage = RingProtocolState::SetupStage::Idle;
    s.samplesTaken = 0;
    m_held.reset();
    s.logData.clear();
    s.logTransferActive = false;
    s.logTransferPosition = 0;
}

RingProtocolResponder::Reply RingProtocolResponder::releaseHeldRequest()
{
    // With nothing held, a touch produces no answer.
    if (!m_held)
        return {Action::Silence, {}, false};
    // The held request is copied and cleared before it is answered; m_releasing is set only around
    // this call so respondDecoded does not hold the same image request again.
    const unifiedProtocol_Request request = *m_held;
    m_held.reset();
    m_releasing = true;
    Reply reply = respondDecoded(request);
    m_releasing = false;
    if (reply.action == Action::Answer)
        reply.bytes.prepend(char(0));
    return reply;
}

RingProtocolResponder::Reply RingProtocolResponder::respond(const QByteArray &encodedRequest)
{
    // Each payload is recorded, decoded or not, before the mode check, so requestCount also sees
    // decoded requests the ring ignored in shipping or bootloader mode.
    RecordedRequest record{encodedRequest, std::nullopt, QDateTime::currentDateTimeUtc()};

    unifiedProtocol_Request request;
    // The request is zeroed first, so fields the decoder never reached stay zero; an error answer
    // to an unreadable request echoes whatever package id and timestamp were read.
    std::memset(&request, 0, sizeof request);
    pb_istream_t stream = pb_istream_from_buffer(reinterpret_cast<const pb_byte_t *>(encodedRequest.constData()),
                                                 static_cast<std::size_t>(encodedRequest.size()));
    const bool decoded = pb_decode_ex(&stream, unifiedProtocol_Request_fields, &request, PB_DECODE_NULLTERMINATED);
    if (decoded)
        record.decoded = request;
    m_requests.append(record);

    // Outside Normal mode the ring stays silent, even to unreadable requests.
    if (m_state.mode != RingProtocolState::Mode::Normal)
        return {Action::Silence, {}, false};
    if (!decoded) {
        // A request the firmware cannot read is refused, not guessed at.
        return {Action::Answer, encodeRingResponse(errorAnswer(request, kMalformedRequest, QStringLiteral("Malformed request"))), false};
    }
    return respondDecoded(request);
}

RingProtocolResponder::Reply RingProtocolResponder::respondDecoded(const unifiedProtocol_Request &request)
{
    const int package = static_cast<int>(request.packageId);
    // Only procedure 8 of the set-up package, the one that takes a fingerprint image, can be held.
    const bool isImageRequest = package == commonDataTypes_PackageId_SETUP && request.member.setupCommands.procId == 8;
    // It is held only while enrolling and only when a touch is required; a new hold replaces an
    // earlier one, and because this comes before takeFault, a held request uses up a fault only
    // once released.
    if (isImageRequest && m_state.enrolmentNeedsTouch && !m_releasing
        && m_state.setupStage == RingProtocolState::SetupStage::Enrolling) {
        // The ring waits for the finger before it takes an image.
        m_held = request;
        return {Action::Hold, {}, false};
    }
    // Silence and DropLink faults return before answer() runs, so the request changes nothing.
    const std::optional<Fault> fault = takeFault(package);
    if (fault == Fault::Silence)
        return {Action::Silence, {}, false};
    if (fault == Fault::DropLink)
        return {Action::DropLink, {}, false};

    Reply reply;
    // A refused request leaves the ring as it was; a garbled answer does not
    // undo what the ring did.
    const bool refused = fault == Fault::ErrorMember || fault == Fault::ErrorStatus;
    // The snapshot covers the state and the pending protected request; the state is copied only
    // for refusing faults, since other faults let the request's effects stand.
    std::optional<RingProtocolState> before;
    std::optional<unifiedProtocol_Request> pendingBefore = m_pendingProtected;
    const bool setUpBefore = m_state.isSetUp();
    if (refused)
        before = m_state;
    // Whether a protected request was already waiting; compared with m_pendingProtected
    // afterwards, it tells a request that was just parked for a grant apart from one that was
    // carried out.
    const bool awaitingGrant = m_pendingProtected.has_value();
    Response response = answer(request, reply.dropLinkAfter);
    // A refusal restores the snapshot. Otherwise the performed hook runs unless the answer is an
    // error or the request was just parked. For example, a reset whose package is protected is
    // parked and answered with a challenge, so no hook runs; the later grant returns the reset
    // answer under the reset's package id, and the hook gets that id rather than the
    // protected-operations one.
    if (refused) {
        m_state = *before;
        // The set-up flag can be read and written through callbacks to something outside the
        // copied state, so it is compared and written back on its own.
        if (m_state.isSetUp() != setUpBefore)
            m_state.setSetUp(setUpBefore);
        m_pendingProtected = pendingBefore;
        // A refused request never drops the link, not even a shipping-mode or update request.
        reply.dropLinkAfter = false;
    } else if (m_performed && response.which_member != unifiedProtocol_Response_error_tag
               && !(m_pendingProtected && !awaitingGrant)) {
        // A grant answers the request it released, under that request's package.
        m_performed(package == commonDataTypes_PackageId_PROTECTED_OPERATIONS ? int(response.packageId) : package);
    }
    // The wipe flag is cleared on every pass; a refused reset loses it without wiping, in keeping
    // with the restored state.
    if (std::exchange(m_authenticatorWipeDue, false) && !refused)
        wipeAuthenticator();
    // A reboot fault keeps the request's effects and the hook call, but sends nothing and drops
    // the link.
    if (fault == Fault::Reboot)
        return {Action::DropLink, {}, false};
    // A queued notification rides once, in the encrypted member, on the next answer that gets this
    // far.
    if (m_state.pendingNotification) {
        response.which_encrypted = unifiedProtocol_Response_aesGcmEncryptedRequest_tag;
        response.encrypted.aesGcmEncryptedRequest = *m_state.pendingNotification;
        m_state.pendingNotification.reset();
    }
    // faultyAnswer receives the normal answer so it can change it; without a fault that answer is
    // encoded as it is.
    reply.bytes = fault ? faultyAnswer(*fault, request, response) : encodeRingResponse(response);
    return reply;
}

unifiedProtocol_Response RingProtocolResponder::answer(const unifiedProtocol_Request &request, bool &dropLinkAfter)
{
    const int package = static_cast<int>(request.packageId);
    // The request must carry the member that belongs to its package, otherwise it is answered as
    // an unsupported package.
    if (request.which_member != requestMemberOf(package) || requestMemberOf(package) == 0) {
        return errorAnswer(request, kUnsupportedPackage, QStringLiteral("Unsupported package %1").arg(package));
    }

    if (package == commonDataTypes_PackageId_PROTECTED_OPERATIONS) {
        const auto &member = request.member.protectedOperations;
        // Only procedure 1 carrying the host's encrypted response counts as a grant.
        if (member.procId != 1 || member.which_params != protected_operations_Request_aesGcmEncryptedResponse_tag)
            return errorAnswer(request, kUnsupportedProcedure, QStringLiteral("Unsupported procedure"));
        if (!m_pendingProtected)
            return errorAnswer(request, kInvalidState, QStringLiteral("No protected operation pending"));
        // The pending request is taken before the check, so a refused grant discards it too and a
        // further grant gets the no-operation-pending error; the refusal is answered under the
        // pending request's package and timestamp.
        const unifiedProtocol_Request pending = *m_pendingProtected;
        m_pendingProtected.reset();
        // Without a grantVerifier every grant is refused.
        if (!m_state.grantVerifier || !m_state.grantVerifier(m_challenge, member.params.aesGcmEncryptedResponse))
            return errorAnswer(pending, kAuthorisationRefused, QStringLiteral("Authorisation refused"));
        // The grant is the answer's trigger: the ring now answers the request
        // that waited for it, under that request's package.
        return answerPackage(pending, dropLinkAfter);
    }

    // A request for a protected package is not carried out: it is parked, replacing any request
    // already waiting, and answered with a challenge.
    if (m_state.protectedPackages.contains(package)) {
        m_pendingProtected = request;
        if (m_state.challengeMaker) {
            m_challenge = m_state.challengeMaker(package);
        } else {
            std::memset(&m_challenge, 0, sizeof m_challenge);
            randomBytes(m_challenge.nonce, sizeof m_challenge.nonce);
            m_challenge.has_ciphertext = true;
            m_challenge.ciphertext.length = 48;
            randomBytes(m_challenge.ciphertext.data, 48);
            randomBytes(m_challenge.tag, sizeof m_challenge.tag);
        }

        Response response = emptyAnswer(request, unifiedProtocol_Response_protectedOperations_tag);
        // The challenge goes out under the protected-operations package but keeps the parked
        // request's timestamp from emptyAnswer.
        response.packageId = commonDataTypes_PackageId_PROTECTED_OPERATIONS;
        response.member.protectedOperations.procId = 0;
        response.member.protectedOperations.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
        response.member.protectedOperations.result.aesGcmEncryptedRequest = m_challenge;
        return response;
    }
    return answerPackage(request, dropLinkAfter);
}

unifiedProtocol_Response RingProtocolResponder::answerPackage(const unifiedProtocol_Request &request, bool &dropLinkAfter)
{
    RingProtocolState &s = m_state;
    // The shared error for unknown procedure ids; the set-up and APDU packages instead answer
    // those with a status and message in their own member.
    const auto unsupported = [&] { return errorAnswer(request, kUnsupportedProcedure, QStringLiteral("Unsupported procedure")); };

    switch (static_cast<int>(request.packageId)) {
    case commonDataTypes_PackageId_PACKAGE_QUERY: {
        const auto &q = request.member.packageQuery;
        Response r = emptyAnswer(request, unifiedProtocol_Response_packageQuery_tag);
        auto &out = r.member.packageQuery;
        out.procId = q.procId;
        switch (q.procId) {
        case 0: {
            // Procedure 0 describes one asked package: an id missing from s.packages leaves the
            // text empty and the number zero, and with duplicate ids the last entry wins.
            if (!q.has_params || q.params.which_params != package_query_RequestParams_package_tag)
                return unsupported();
            const int asked = static_cast<int>(q.params.params.package);
            out.which_result = package_query_Response_packageInformation_tag;
            for (const auto &[id, version] : s.packages) {
                if (id == asked) {
                    setText(out.result.packageInformation.text, packageName(id));
                    out.result.packageInformation.number = version;
                }
            }
            return r;
        }
        case 1:
            out.which_result = package_query_Response_packageList_tag;
            for (const auto &entry : s.packages) {
                // Procedure 1 lists package ids in the order of s.packages and stops silently at
                // the capacity of the fixed array.
                if (out.result.packageList.packageId_count < std::size(out.result.packageList.packageId))
                    out.result.packageList.packageId[out.result.packageList.packageId_count++] = static_cast<uint32_t>(entry.first);
            }
            return r;
        case 2:
            out.which_result = package_query_Response_accessStatus_tag;
            // Procedure 2 always reports access status 0.
            out.result.accessStatus.status = 0;
            return r;
        default:
            return unsupported();
        }
    }

    case commonDataTypes_PackageId_DEVICE_INFO: {
        // Only procedure 0 exists; every string passes through setText, so overlong values are cut
        // to their fields.
        if (request.member.deviceInfo.procId != 0)
            return unsupported();
        Response r = emptyAnswer(request, unifiedProtocol_Response_deviceInfo_tag);
        auto &out = r.member.deviceInfo;
        out.has_data = true;
        auto &d = out.data;
        setText(d.manufacturerName, s.manufacturerName);
        setText(d.modelNumber, s.modelNumber);
        setText(d.hardwareRevision, s.hardwareRevision);
        setText(d.firmwareRevision, s.firmwareRevision);
        setText(d.protocolRevision, s.protocolRevision);
        setText(d.bleRevision, s.bleRevision);
        setText(d.fidoRevision, s.fidoRevision);
        setText(d.serialNumber, s.serialNumber);
        setText(d.macAddress, s.macAddress);
        setText(d.bootloaderVersion, s.bootloaderVersion);
        d.batteryLevel = s.batteryLevel;
        d.logBlocksRemaining = static_cast<uint32_t>(s.remainingLogBlocks());
        // Components are grouped by componentId into entries that hold item versions; a component
        // whose entry cannot be added, or whose entry's item array is full, is skipped. Two
        // components with id 3 and one with id 7 give two entries, the first holding two items.
        if (!s.components.isEmpty()) {
            d.has_componentVersions = true;
            auto &versions = d.componentVersions;
            for (const auto &c : s.components) {
                deviceInfo_ComponentEntry *entry = nullptr;
                for (pb_size_t i = 0; i < versions.entry_count; ++i) {
                    if (versions.entry[i].componentId == c.componentId)
                        entry = &versions.entry[i];
                }
                if (!entry) {
                    if (versions.entry_count >= std::size(versions.entry))
                        continue;
                    entry = &versions.entry[versions.entry_count++];
                    entry->componentId = c.componentId;
                    entry->has_items = true;
                }
                if (entry->items.item_count >= std::size(entry->items.item))
                    continue;
                auto &item = entry->items.item[entry->items.item_count++];
                item.itemId = c.itemId;
                item.has_version = true;
                item.version.major = c.major;
                item.version.minor = c.minor;
                // A missing patch is sent as has_patch false with value 0.
                item.version.has_patch = c.patch.has_value();
                item.version.patch = c.patch.value_or(0);
            }
        }
        return r;
    }

    case commonDataTypes_PackageId_RTC_SYNC: {
        const auto &q = request.member.rtcSync;
        Response r = emptyAnswer(request, unifiedProtocol_Response_rtcSync_tag);
        auto &out = r.member.rtcSync;
        out.procId = q.procId;
        // Procedure 0 reads the clock; procedure 1 sets it; any other id is unsupported.
        if (q.procId == 0) {
            out.which_result = rtc_sync_Response_time_tag;
            out.result.time = s.utcTime();
            return r;
        }
        if (q.procId == 1) {
            out.which_result = rtc_sync_Response_syncResult_tag;
            // clockSetFails forces a failed sync before the parameters are read; a set request
            // without a UTC time also fails and leaves the clock as it was.
            if (s.clockSetFails) {
                out.result.syncResult = rtc_sync_SyncResult_SYNC_FAILED;
            } else if (q.has_params && q.params.which_params == rtc_sync_RequestParams_utcTime_tag) {
                s.setUtcTime(q.params.params.utcTime);
                out.result.syncResult = rtc_sync_SyncResult_SYNC_OK;
            } else {
                out.result.syncResult = rtc_sync_SyncResult_SYNC_FAILED;
            }
            return r;
        }
        return unsupported();
    }

    case commonDataTypes_PackageId_RESET: {
        if (request.member.resetCommands.procId != 0)
            return unsupported();
        // The reset's changes happen here, inside the snapshot that respondDecoded restores on a
        // refusal.
        forgetFirmwareState();
        // The authenticator lies outside the state a refusal restores: it is
        // wiped once the reset stands.
        m_authenticatorWipeDue = true;
        Response r = emptyAnswer(request, unifiedProtocol_Response_resetCommands_tag);
        r.member.resetCommands.success = true;
        return r;
    }

    case commonDataTypes_PackageId_SYSTEM: {
        Response r = emptyAnswer(request, unifiedProtocol_Response_system_tag);
        // Only procedure 0 switches to shipping mode and asks for the link to drop after the
        // answer; any other procedure gets an unacknowledged system answer and changes nothing.
        if (request.member.system.procId == 0) {
            r.member.system.acknowledged = true;
            s.mode = RingProtocolState::Mode::ShippingMode;
            dropLinkAfter = true;
        }
        return r;
    }

    case commonDataTypes_PackageId_UPDATE: {
        if (request.member.update.procId != 0)
            return unsupported();
        Response r = emptyAnswer(request, unifiedProtocol_Response_update_tag);
        // Bootloader mode silences every later request, because respond answers only in Normal
        // mode; the link drops once the empty answer is out.
        s.mode = RingProtocolState::Mode::Bootloader;
        dropLinkAfter = true;
        return r;
    }

    case commonDataTypes_PackageId_SETUP: {
        const auto &q = request.member.setupCommands;
        Response r = emptyAnswer(request, unifiedProtocol_Response_setupCommands_tag);
        auto &out = r.member.setupCommands;
        out.procId = q.procId;
        const auto fail = [&](const QString &message) {
            out.status = 1;
            out.has_params = true;
            out.params.which_params = setup_commands_ResponseParams_errorMessage_tag;
            setText(out.params.params.errorMessage, message);
            return r;
        };
        const auto params = [&](pb_size_t which) {
            out.has_params = true;
            out.params.which_params = which;
        };
        using Stage = RingProtocolState::SetupStage;
        switch (q.procId) {
        case 0: {
            // Procedure 0 starts a set-up: a new ring must not be set up yet, any other set-up
            // type needs a ring that is. Both paths clear the sample count and any held image and
            // return the set-up key.
            if (!q.has_params || q.params.which_params != setup_commands_RequestParams_setupType_tag)
                return fail(QStringLiteral("Missing set-up type"));
            const bool newRing = q.params.params.setupType == setup_commands_SetupRequestType_NEW_RING;
            if (newRing && s.isSetUp())
                return fail(QStringLiteral("Ring is already set up"));
            if (!newRing && !s.isSetUp())
                return fail(QStringLiteral("Ring is not set up"));
            // A new ring enrols right away; the light-pattern challenge is
            // still accepted before the first image.
            s.setupStage = newRing ? Stage::Enrolling : Stage::Idle;
            s.samplesTaken = 0;
            m_held.reset();
            params(setup_commands_ResponseParams_key_tag);
            setBlock(out.params.params.key, s.setupKey);
            return r;
        }
        case 3:
            // The light-pattern answer is taken while awaiting it or at the start of enrolment
            // before any sample; a wrong or missing code fails without changing the stage.
            if (s.setupStage != Stage::AwaitingChallenge && !(s.setupStage == Stage::Enrolling && s.samplesTaken == 0))
                return fail(QStringLiteral("No pairing challenge in progress"));
            if (!q.has_params || q.params.which_params != setup_commands_RequestParams_pairChallengeAnswer_tag
                || q.params.params.pairChallengeAnswer != s.pairChallengeCode)
                return fail(QStringLiteral("Pattern mismatch"));
            s.setupStage = Stage::Enrolling;
            params(setup_commands_ResponseParams_pairChallengeContinue_tag);
            out.params.params.pairChallengeContinue = 0;
            return r;
        case 6:
            // Commit needs enrolment complete; commitFailure, when set, refuses every commit since
            // it is not cleared here.
            if (s.setupStage != Stage::ReadyToCommit)
                return fail(QStringLiteral("Enrolment incomplete"));
            if (s.commitFailure)
                return fail(*s.commitFailure);
            s.setSetUp(true);
            s.setupStage = Stage::Idle;
            return r;
        case 8:
            // Procedure 8 takes one image. imageFailure fails a single attempt and is then
            // cleared; the legacy path answers as procedure 4 with no result and counts no sample.
            if (s.setupStage != Stage::Enrolling)
                return fail(QStringLiteral("Enrolment not started"));
            if (!s.fingerOnSensor)
                return fail(QStringLiteral("No finger detected"));
            if (s.imageFailure) {
                const QString reason = *s.imageFailure;
                s.imageFailure.reset();
                return fail(reason);
            }
            if (s.legacyEnrolment) {
                // Older firmware answers with its own enrolment procedure.
                out.procId = 4;
                return r;
            }
            params(setup_commands_ResponseParams_fingerprintProcessResult_tag);
            // rejectImages rejects that many images before any is accepted, without counting them
            // as samples.
            if (s.rejectImages > 0) {
                --s.rejectImages;
                out.params.params.fingerprintProcessResult = setup_commands_ProcessFingerprintResult_SAMPLE_REJECTED;
                return r;
            }
            // With samplesRequired 3, the first two images are accepted and the third completes
            // enrolment and moves to ReadyToCommit, which procedure 6 needs.
            ++s.samplesTaken;
            if (s.samplesTaken >= s.samplesRequired) {
                s.setupStage = Stage::ReadyToCommit;
                out.params.params.fingerprintProcessResult = setup_commands_ProcessFingerprintResult_ENROLMENT_COMPLETE;
            } else {
                out.params.params.fingerprintProcessResult = setup_commands_ProcessFingerprintResult_SAMPLE_ACCEPTED;
            }
            return r;
        default:
            return fail(QStringLiteral("Unsupported procedure"));
        }
    }

    case commonDataTypes_PackageId_LOGGING: {
        const auto &q = request.member.logging;
        Response r = emptyAnswer(request, unifiedProtocol_Response_logging_tag);
        auto &out = r.member.logging;
        out.procId = q.procId;
        const auto nextChunk = [&] {
            // Chunks are up to 512 bytes from the current position. With 1200 log bytes, start
            // sends 0..511, the following requests send 512..1023 and 1024..1199, and a further
            // one sends no chunk; logChunksSent counts that empty one too.
            const QByteArray chunk = s.logData.mid(s.logTransferPosition, 512);
            s.logTransferPosition += static_cast<int>(chunk.size());
            ++s.logChunksSent;
            if (!chunk.isEmpty()) {
                out.has_chunk = true;
                setBlock(out.chunk, chunk);
            }
        };
        switch (q.procId) {
        case 1:
            // Starting always rewinds to the beginning, even during a transfer.
            s.logTransferActive = true;
            s.logTransferPosition = 0;
            nextChunk();
            return r;
        case 2:
            if (!s.logTransferActive)
                return errorAnswer(request, kInvalidState, QStringLiteral("No log transfer in progress"));
            nextChunk();
            return r;
        case 3:
            // Every end request is counted, but data is freed only for an active transfer, and
            // only the bytes already sent.
            ++s.logTransfersEnded;
            if (s.logTransferActive) {
                // Blocks that reached the host are freed.
                s.logData.remove(0, s.logTransferPosition);
                s.logTransferActive = false;
                s.logTransferPosition = 0;
            }
            return r;
        case 4:
            // Procedure 4 reports the remaining log blocks without touching the transfer.
            out.has_remainingBlocks = true;
            out.remainingBlocks = static_cast<uint32_t>(s.remainingLogBlocks());
            return r;
        default:
            return unsupported();
        }
    }

    case commonDataTypes_PackageId_APDU: {
        const auto &q = request.member.apduCommands;
        Response r = emptyAnswer(request, unifiedProtocol_Response_apduCommands_tag);
        auto &out = r.member.apduCommands;
        out.procId = q.procId;
        const auto fail = [&](const QString &message) {
            out.status = 1;
            out.has_params = true;
            out.params.which_params = apdu_commands_ResponseParams_errorMessage_tag;
            setText(out.params.params.errorMessage, message);
            return r;
        };
        switch (q.procId) {
        case 0: {
            // A length larger than the data array is treated as a missing APDU, so the copy below
            // stays within the array.
            if (!q.has_params || q.params.which_params != apdu_commands_RequestParams_apdu_tag
                || q.params.params.apdu.length > sizeof q.params.params.apdu.data)
                return fail(QStringLiteral("Missing APDU"));
            const QByteArray command(reinterpret_cast<const char *>(q.params.params.apdu.data),
                                     static_cast<qsizetype>(q.params.params.apdu.length));
            // A command the FIDO side takes is only started here; the answer carries an empty APDU
            // and the result comes through procedure 1 polls. Starting while one is running fails.
            if (s.fido && s.fido->takesRequest(command)) {
                // FIDO requests are acknowledged now and answered to polls.
                if (!s.fido->start(command))
                    return fail(QStringLiteral("FIDO request in progress"));
                out.has_params = true;
                out.params.which_params = apdu_commands_ResponseParams_apdu_tag;
                return r;
            }
            // apduRefusal can turn a command down with a message before any handler sees it.
            if (s.apduRefusal) {
                if (const auto refusal = s.apduRefusal(command))
                    return fail(*refusal);
            }
            // Without an apduHandler every command gets the same two-byte reply.
            const QByteArray reply = s.apduHandler ? s.apduHandler(command) : QByteArray("\x6d\x00", 2);
            out.has_params = true;
            out.params.which_params = apdu_commands_ResponseParams_apdu_tag;
            setBlock(out.params.params.apdu, reply);
            // dropLinkAfterAnswer is one-shot: it drops the link after this APDU answer and then
            // clears itself.
            if (s.dropLinkAfterAnswer) {
                s.dropLinkAfterAnswer = false;
                dropLinkAfter = true;
            }
            return r;
        }
        case 1:
            // A poll carries the FIDO result once it is ready; an answer without an APDU means
            // still working, as it does when no FIDO request exists.
            if (s.fido && s.fido->hasRequest()) {
                if (auto answer = s.fido->takeAnswer()) {
                    out.has_params = true;
                    out.params.which_params = apdu_commands_ResponseParams_apdu_tag;
                    setBlock(out.params.params.apdu, *answer);
                }
            }
            return r; // without an answer: still working
        case 2:
            if (s.fido)
                s.fido->cancel();
            return r;
        case 3:
            // The script header needs a non-empty magic; it is stored and handed to
            // scriptHeaderSet when that is set.
            if (!q.has_params || q.params.which_params != apdu_commands_RequestParams_scriptHeader_tag
                || q.params.params.scriptHeader.magic[0] == '\0')
                return fail(QStringLiteral("Invalid script header"));
            s.scriptHeader = q.params.params.scriptHeader;
            if (s.scriptHeaderSet)
                s.scriptHeaderSet(*s.scriptHeader);
            return r;
        default:
            return fail(QStringLiteral("Unsupported procedure"));
        }
    }

    default:
        return errorAnswer(request, kUnsupportedPackage,
                           QStringLiteral("Unsupported package %1").arg(static_cast<int>(request.packageId)));
    }
}

QByteArray RingProtocolResponder::faultyAnswer(Fault fault, const unifiedProtocol_Request &request, Response normal)
{
    // Builds the bytes for faults that still answer; normal is the answer respondDecoded built,
    // passed by value so cases may change it.
    const int package = static_cast<int>(request.packageId);
    switch (fault) {
    case Fault::ErrorMember:
        // ErrorMember discards the normal answer for an error member; respondDecoded has already
        // restored the state.
        return encodeRingResponse(errorAnswer(request, kSimulatedFailure, QStringLiteral("Simulated failure")));

    case Fault::ErrorStatus: {
        Response r = normal;
        const QString message = QStringLiteral("Operation refused");
        // ErrorStatus keeps the normal member but marks it failed where that member has a status;
        // packages without one, and clock reads, get an error member instead.
        switch (package) {
        case commonDataTypes_PackageId_RESET:
            r.member.resetCommands.success = false;
            r.member.resetCommands.has_errorText = true;
            setText(r.member.resetCommands.errorText, message);
            break;
        case commonDataTypes_PackageId_SYSTEM:
            r.member.system.acknowledged = false;
            break;
        case commonDataTypes_PackageId_SETUP:
            r.member.setupCommands.status = 1;
            r.member.setupCommands.has_params = true;
            r.member.setupCommands.params.which_params = setup_commands_ResponseParams_errorMessage_tag;
            setText(r.member.setupCommands.params.params.errorMessage, message);
            break;
        case commonDataTypes_PackageId_APDU:
            r.member.apduCommands.status = 1;
            r.member.apduCommands.has_params = true;
            r.member.apduCommands.params.which_params = apdu_commands_ResponseParams_errorMessage_tag;
            setText(r.member.apduCommands.params.params.errorMessage, message);
            break;
        case commonDataTypes_PackageId_RTC_SYNC:
            if (r.member.rtcSync.procId == 1) {
                r.member.rtcSync.result.syncResult = rtc_sync_SyncResult_SYNC_FAILED;
                break;
            }
            return encodeRingResponse(errorAnswer(request, kSimulatedFailure, message));
        default:
            return encodeRingResponse(errorAnswer(request, kSimulatedFailure, message));
        }
        return encodeRingResponse(r);
    }

    case Fault::WrongMember: {
        // WrongMember answers with a member that does not belong to the package: an RTC request
        // gets a reset answer, every other request a clock reading.
        if (package == commonDataTypes_PackageId_RTC_SYNC) {
            Response r = emptyAnswer(request, unifiedProtocol_Response_resetCommands_tag);
            r.member.resetCommands.success = true;
            return encodeRingResponse(r);
        }
        Response r = emptyAnswer(request, unifiedProtocol_Response_rtcSync_tag);
        r.member.rtcSync.which_result = rtc_sync_Response_time_tag;
        r.member.rtcSync.result.time = m_state.utcTime();
        return encodeRingResponse(r);
    }

    case Fault::BadProcId: {
        constexpr uint32_t bad = 99;
        // BadProcId puts 99 into the answer member's procId; members without a procId fall back to
        // WrongMember.
        switch (normal.which_member) {
        case unifiedProtocol_Response_apduCommands_tag: normal.member.apduCommands.procId = bad; break;
        case unifiedProtocol_Response_packageQuery_tag: normal.member.packageQuery.procId = bad; break;
        case unifiedProtocol_Response_setupCommands_tag: normal.member.setupCommands.procId = bad; break;
        case unifiedProtocol_Response_logging_tag: normal.member.logging.procId = bad; break;
        case unifiedProtocol_Response_deviceInfo_tag: normal.member.deviceInfo.procId = bad; break;
        case unifiedProtocol_Response_rtcSync_tag: normal.member.rtcSync.procId = bad; break;
        case unifiedProtocol_Response_update_tag: normal.member.update.procId = bad; break;
        case unifiedProtocol_Response_protectedOperations_tag: normal.member.protectedOperations.procId = bad; break;
        default: return faultyAnswer(Fault::WrongMember, request, normal); // members without a procId
        }
        return encodeRingResponse(normal);
    }

    case Fault::Truncated: {
        // About half of the encoding is kept, at least one byte and never all of it: a 10-byte
        // answer keeps 5, a 2-byte one keeps 1, a 1-byte one keeps nothing.
        const QByteArray full = encodeRingResponse(normal);
        // Cutting inside the last (length-delimited) member leaves it unreadable.
        return full.left(std::max<qsizetype>(1, full.size() / 2)).left(full.size() - 1);
    }

    case Fault::OversizedField: {
        // Built by hand because the fixed-size structures cap each text or bytes field. The header
        // is key byte 0x08 (field 1, varint) followed by the package id; a nested member then
        // carries 300 bytes, 60 for device info, or a 600-byte chunk for logging.
        const QByteArray header = QByteArray(1, 0x08) + varint(static_cast<quint64>(package));
        const QByteArray tooLong(300, 'x');
        switch (package) {
        case commonDataTypes_PackageId_RESET:
            return header + lengthDelimited(18, lengthDelimited(2, tooLong));
        case commonDataTypes_PackageId_DEVICE_INFO:
            return header + lengthDelimited(23, lengthDelimited(2, lengthDelimited(9, tooLong.left(60))));
        case commonDataTypes_PackageId_PACKAGE_QUERY:
            return header + lengthDelimited(15, lengthDelimited(2, lengthDelimited(1, tooLong)));
        case commonDataTypes_PackageId_LOGGING:
            return header + lengthDelimited(21, QByteArray(1, 0x08) + varint(2)
                                                    + lengthDelimited(2, QByteArray(1, 0x08) + varint(600)
                                                                             + lengthDelimited(2, QByteArray(600, 'l'))));
        case commonDataTypes_PackageId_APDU:
            return header + lengthDelimited(5, QByteArray(1, 0x10) + varint(1) + lengthDelimited(3, lengthDelimited(3, tooLong)));
        case commonDataTypes_PackageId_SETUP:
            return header + lengthDelimited(19, QByteArray(1, 0x10) + varint(1) + lengthDelimited(3, lengthDelimited(6, tooLong)));
        default:
            // Other packages get a member whose first field is the simulated-failure id and whose
            // second field holds the 300 bytes.
            return header + lengthDelimited(3, QByteArray(1, 0x08) + varint(kSimulatedFailure) + lengthDelimited(2, tooLong));
        }
    }

    case Fault::OutOfTurn: {
        // A firmware that mixes up its steps: the answer that starts a log
        // transfer, whatever was asked; the ring's state is left as it was.
        Response r = emptyAnswer(request, unifiedProtocol_Response_logging_tag);
        // The first 512 log bytes are read without starting a transfer or moving its position;
        // answer() has already made the request's own changes.
        r.packageId = commonDataTypes_PackageId_LOGGING;
        r.member.logging.procId = 1;
        const QByteArray chunk = m_state.logData.left(512);
        if (!chunk.isEmpty()) {
            r.member.logging.has_chunk = true;
            setBlock(r.member.logging.chunk, chunk);
        }
        return encodeRingResponse(r);
    }

    // Faults that send nothing return earlier; they and None fall through to the normal encoding.
    case Fault::None:
    case Fault::Silence:
    case Fault::DropLink:
        break;
    }
    return encodeRingResponse(normal);
}

} // namespace vaxon::sim
