/*
 * Connects one ring's protected operations to a web service without opening the encrypted blocks.
 * A request block from the ring reaches executeSendAesGcmEncryptedRequestCallback through the
 * proxy registered with the connector. It is then forwarded to the service's authorize call
 * together with client metadata. The service's answer returns through onAuthorizationComplete and,
 * once grantProblem accepts its sizes, is built into a response request to the ring. Separately,
 * each non-empty response the registered connector emits is parsed for an encrypted block, which
 * goes to the service's notify call; service outcomes come back as the controller's own signals.
 */
#include "controllers/protectedoperationscontroller.h"

#include "advertisement.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"
#include "ringconnector.h"
#include "webservice/asyncreply.h"
#include "webservice/protectedoperationsservice.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <algorithm>

namespace {

// What the service is told about the client, with both kinds of call.
struct ClientMetadata
{
    // The defaults are evaluated each time a ClientMetadata is built, so every call reads the
    // current OS and application versions; only rssi is set by the caller.
    QString os = QStringLiteral("Windows");
    QString osVersion = QSysInfo::productVersion();
    QString app = QStringLiteral("Vaxon");
    QString appVersion = QCoreApplication::applicationVersion();
    QString transport = QStringLiteral("Bluetooth");
    std::optional<int> rssi;
};

// Copies the whole fixed-size block byte for byte; N is the byte count.
template<std::size_t N>
QByteArray toBytes(const std::array<uint8_t, N> &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.data()), qsizetype(N));
}

QByteArray toBytes(const uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Copies at most N bytes and leaves the rest zero: with N = 12, a 10-byte input gets 2 trailing
// zeros and a 20-byte input is cut to 12. grantProblem is checked first so that the copy of a
// grant is exact.
template<std::size_t N>
std::array<uint8_t, N> toArray(const QByteArray &bytes)
{
    std::array<uint8_t, N> block{};
    std::copy_n(reinterpret_cast<const uint8_t *>(bytes.constData()), std::min<std::size_t>(N, bytes.size()),
                block.begin());
    return block;
}

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.cbegin(), bytes.cend());
}

} // namespace

// ------------------------------------------------------------------ proxy

ProtectedOperationsResponseHandlerProxy::ProtectedOperationsResponseHandlerProxy(
    QPointer<ProtectedOperationsController> relay)
    : m_relay(std::move(relay))
{
}

void ProtectedOperationsResponseHandlerProxy::executeSendAesGcmEncryptedRequestCallback(
    const std::array<uint8_t, 12> &nonce, const std::optional<std::vector<uint8_t>> &aad,
    const std::vector<uint8_t> &ciphertext, const std::array<uint8_t, 16> &tag)
{
    // m_relay is a QPointer that becomes null when the controller is destroyed, so a request
    // arriving after that is dropped.
    if (m_relay)
        m_relay->executeSendAesGcmEncryptedRequestCallback(nonce, aad, ciphertext, tag);
}

// ------------------------------------------------------------------ relay

ProtectedOperationsController::ProtectedOperationsController(vaxon::Ring &ring, App &app, QObject *parent)
    : QObject(parent)
    , m_ring(ring)
    , m_app(app)
    , m_service(std::make_shared<ProtectedOperationsService>(createNetworkAccessManager()))
{
    SPDLOG_INFO("[POPS] ProtectedOperationsController created");
    connect(m_service.get(), &ProtectedOperationsService::authorizationComplete, this,
            &ProtectedOperationsController::onAuthorizationComplete);
    connect(m_service.get(), &ProtectedOperationsService::authorizationFailed, this,
            &ProtectedOperationsController::onAuthorizationFailed);
    connect(m_service.get(), &ProtectedOperationsService::notificationSent, this,
            &ProtectedOperationsController::onNotificationSent);
    connect(m_service.get(), &ProtectedOperationsService::notificationFailed, this,
            &ProtectedOperationsController::onNotificationFailed);
    // The connector is handed this proxy rather than the controller, so a request the connector
    // dispatches later cannot call into a destroyed controller.
    m_executorProxy = std::make_shared<ProtectedOperationsResponseHandlerProxy>(QPointer(this));
    SPDLOG_INFO("[POPS] ProtectedOperationsController service signals connected");
}

ProtectedOperationsController::~ProtectedOperationsController()
{
    // Drops the response connection and the connector reference.
    unregisterFromConnector();
}

void ProtectedOperationsController::registerWithConnector(std::shared_ptr<RingConnector> connector)
{
    // A null connector detaches the relay from whatever connector it had.
    if (!connector) {
        SPDLOG_WARN("[POPS] registerWithConnector called with null connector");
        unregisterFromConnector();
        return;
    }
    // Registering the same connector again does nothing, so neither the handler nor the signal
    // connection is added twice.
    if (connector == m_connector)
        return;
    // The old connector is released before the ring check, so a connector of another ring leaves
    // the relay with no connector rather than the previous one.
    unregisterFromConnector();
    // The relay speaks for one ring: a grant it obtains must never be handed
    // to another ring, so it does not serve another ring's connector.
    if (!connector->servesDevice(&m_ring)) {
        SPDLOG_ERROR("[POPS] registerWithConnector called with a connector of another ring");
        return;
    }
    m_connector = std::move(connector);
    m_connector->registerResponseHandler<dravik::protocol::ProtectedOperationsResponseHandler>(
        commonDataTypes_PackageId_PROTECTED_OPERATIONS, m_executorProxy);
    SPDLOG_INFO("[POPS] Registered ProtectedOperationsResponseHandler for packageId={}",
                int(commonDataTypes_PackageId_PROTECTED_OPERATIONS));
    // The lambda uses this. The connection is removed in unregisterFromConnector, and Qt also
    // removes it when this context object is destroyed.
    m_responseConnection = connect(m_connector.get(), &RingConnector::responseReceived, this,
                                   [this](const Response &response) {
                                       if (!response.data.isEmpty())
                                           processResponseForLifecycleEvent(response.data);
                                   });
    SPDLOG_INFO("[POPS] ProtectedOperationsController registered with connector");
}

void ProtectedOperationsController::unregisterFromConnector()
{
    // Each step checks first, so a call with nothing registered does nothing.
    if (m_responseConnection) {
        disconnect(m_responseConnection);
        m_responseConnection = {};
    }
    if (m_connector) {
        m_connector.reset();
        SPDLOG_INFO("ProtectedOperationsController unregistered from connector");
    }
}

std::optional<int> ProtectedOperationsController::lastAdvertisementRssi() const
{
    if (!m_connector)
        return std::nullopt;
    const QBluetoothDeviceInfo info = m_connector->lastAdvertisement().getAddress().deviceInfo();
    // An invalid device info or a reading of 0 counts as unknown and is passed on as no value.
    if (info.isValid() && info.rssi() != 0)
        return int(info.rssi());
    return std::nullopt;
}

void ProtectedOperationsController::executeSendAesGcmEncryptedRequestCallback(
    const std::array<uint8_t, 12> &nonce, const std::optional<std::vector<uint8_t>> &aad,
    const std::vector<uint8_t> &payload, const std::array<uint8_t, 16> &tag)
{
    // An empty AAD vector is treated like an absent one and forwarded as an empty array.
    const bool aadPresent = aad && !aad->empty();
    SPDLOG_INFO("[POPS] ===== PROTECTED OPERATIONS AUTHORIZATION REQUEST RECEIVED FROM DEVICE =====");
    SPDLOG_INFO("[POPS] Received encrypted request from device: nonce size={} bytes, payload size={} bytes, tag "
                "size={} bytes, aad present={}",
                nonce.size(), payload.size(), tag.size(), aadPresent);
    const QByteArray nonceBytes = toBytes(nonce);
    const QByteArray aadBytes = aadPresent ? toBytes(aad->data(), aad->size()) : QByteArray();
    const QByteArray payloadBytes = toBytes(payload.data(), payload.size());
    const QByteArray tagBytes = toBytes(tag);

    ClientMetadata meta;
    meta.rssi = lastAdvertisementRssi();
    SPDLOG_INFO("[POPS] Forwarding authorization request to Protected Operations API");
    SPDLOG_INFO("[POPS] Client metadata: OS={} {}, App={} {}, Transport={}, RSSI={}", meta.os, meta.osVersion,
                meta.app, meta.appVersion, meta.transport,
                meta.rssi ? QString::number(*meta.rssi) : QStringLiteral("N/A"));
    // The blocks are passed through unchanged; the answer comes later through
    // authorizationComplete or authorizationFailed.
    m_service->authorize(nonceBytes, aadBytes, payloadBytes, tagBytes, meta.os, meta.osVersion, meta.app,
                         meta.appVersion, meta.transport, meta.rssi);
}

void ProtectedOperationsController::onAuthorizationComplete(bool status, const QByteArray &nonce,
                                                            const QByteArray &aad, const QByteArray &ciphertext,
                                                            const QByteArray &tag)
{
    SPDLOG_INFO("[POPS] Authorization response received: status={}, nonce size={} bytes, ciphertext size={} bytes, "
                "tag size={} bytes",
                status, nonce.size(), ciphertext.size(), tag.size());
    // A refusal from the service is reported with HTTP code 0 and authorizationDenied true, and
    // nothing is sent to the ring.
    if (!status) {
        SPDLOG_WARN("[POPS] Authorization denied by Protected Operations service");
        emit authorizationFailed(tr("Operation not authorized"), 0, true);
        return;
    }
    SPDLOG_INFO("[POPS] Sending encrypted response back to device");
    sendEncryptedResponseToDevice(nonce, aad, ciphertext, tag);
}

void ProtectedOperationsController::onAuthorizationFailed(const QString &error, int httpStatusCode)
{
    SPDLOG_ERROR("Authorization request failed: {} (HTTP {})", error, httpStatusCode);
    // Only 401 and 403 count as a denial; a 500, for example, gives authorizationDenied false.
    emit authorizationFailed(error, httpStatusCode, httpStatusCode == 401 || httpStatusCode == 403);
}

void ProtectedOperationsController::onNotificationSent()
{
    emit lifecycleEventSent();
}

void ProtectedOperationsController::onNotificationFailed(const QString &error)
{
    SPDLOG_WARN("Lifecycle notification failed: {}", error);
    emit lifecycleEventFailed(error);
}

std::optional<QString> ProtectedOperationsController::grantProblem(const QByteArray &nonce, const QByteArray &aad,
                                                                   const QByteArray &ciphertext,
                                                                   const QByteArray &tag)
{
    // The checks run in this order and the first failure is returned: a 12-byte nonce, a 16-byte
    // tag, additional data of at most 32 bytes and ciphertext of at most 256. A 15-byte tag, for
    // example, gives "tag of 15 bytes, expected 16". Empty additional data or empty ciphertext
    // passes.
    if (nonce.size() != NonceSize)
        return QStringLiteral("nonce of %1 bytes, expected %2").arg(nonce.size()).arg(NonceSize);
    if (tag.size() != TagSize)
        return QStringLiteral("tag of %1 bytes, expected %2").arg(tag.size()).arg(TagSize);
    if (aad.size() > MaxAadSize)
        return QStringLiteral("additional data of %1 bytes, at most %2").arg(aad.size()).arg(MaxAadSize);
    if (ciphertext.size() > MaxCiphertextSize)
        return QStringLiteral("ciphertext of %1 bytes, at most %2").arg(ciphertext.size()).arg(MaxCiphertextSize);
    return std::nullopt;
}

void ProtectedOperationsController::sendEncryptedResponseToDevice(const QByteArray &nonce, const QByteArray &aad,
                                                                  const QByteArray &ciphertext,
                                                                  const QByteArray &tag)
{
    // Without a connector the grant is dropped with only a log entry.
    if (!m_connector) {
        SPDLOG_ERROR("Cannot send response: no connector");
        return;
    }
    // A block padded or cut to fit would no longer open on the ring: refuse it
    // and say why, instead of sending the ring something else than was granted.
    if (const auto problem = grantProblem(nonce, aad, ciphertext, tag)) {
        SPDLOG_ERROR("[POPS] Refusing malformed grant from Protected Operations service: {}", *problem);
        // Reported with HTTP code 0 and authorizationDenied false: the service granted, but its
        // block cannot be delivered as given.
        emit authorizationFailed(tr("Invalid grant from the Protected Operations service: %1").arg(*problem), 0,
                                 false);
        return;
    }
    // Empty additional data is sent as absent rather than as an empty field.
    const bool aadPresent = !aad.isEmpty();
    SPDLOG_INFO("[POPS] Sending encrypted response to device: nonce size={} bytes, ciphertext size={} bytes, tag "
                "size={} bytes, aad present={}",
                NonceSize, ciphertext.size(), TagSize, aadPresent);
    // After grantProblem the nonce and tag are exactly 12 and 16 bytes, so toArray neither pads
    // nor cuts them.
    const auto request = dravik::protocol::protected_operations::buildAesGcmEncryptedResponseRequest(
        toArray<12>(nonce), aadPresent ? std::optional(toVector(aad)) : std::nullopt, toVector(ciphertext),
        toArray<16>(tag));
    // A returned error and a thrown exception both end here with only a log entry; no signal tells
    // listeners that the grant did not reach the ring.
    try {
        if (const auto error = m_connector->sendUnifiedProtocolRequest(ResponseProcedureId, request,
                                                                        ResponseTimeoutSeconds)) {
            SPDLOG_ERROR("[POPS] Failed to send encrypted response to device: {}", error->text());
            return;
        }
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("[POPS] Failed to send encrypted response to device: {}", exception.what());
        return;
    }
    SPDLOG_INFO("[POPS] Encrypted response sent to device successfully");
}

void ProtectedOperationsController::processResponseForLifecycleEvent(const QByteArray &response)
{
    if (response.isEmpty())
        return;
    const std::vector<uint8_t> bytes = toVector(response);
    // A response that cannot be decoded throws; the connector's dispatch reports it.
    const auto block = dravik::protocol::protected_operations::parseAesGcmEncryptedRequest(bytes);
    // A response without an encrypted block yields nothing and is skipped.
    if (!block)
        return;
    SPDLOG_INFO("[POPS] ===== LIFECYCLE EVENT NOTIFICATION DETECTED IN DEVICE RESPONSE =====");
    SPDLOG_INFO("[POPS] POPS notification detected in device response, forwarding to service");
    const QByteArray nonce = toBytes(block->nonce, sizeof block->nonce);
    // The lengths reported by the block are clamped to the size of their buffers, so a length
    // larger than its buffer copies just the buffer.
    const QByteArray aad = block->has_aad
                               ? toBytes(block->aad.data, std::min<std::size_t>(block->aad.length, sizeof block->aad.data))
                               : QByteArray();
    const QByteArray ciphertext =
        block->has_ciphertext
            ? toBytes(block->ciphertext.data, std::min<std::size_t>(block->ciphertext.length, sizeof block->ciphertext.data))
            : QByteArray();
    const QByteArray tag = toBytes(block->tag, sizeof block->tag);
    sendLifecycleNotification(nonce, aad, ciphertext, tag);
}

void ProtectedOperationsController::sendLifecycleNotification(const QByteArray &nonce, const QByteArray &aad,
                                                              const QByteArray &ciphertext, const QByteArray &tag)
{
    SPDLOG_INFO("[POPS] Sending lifecycle notification: nonce size={} bytes, ciphertext size={} bytes, tag size={} "
                "bytes, aad present={}",
                nonce.size(), ciphertext.size(), tag.size(), !aad.isEmpty());
    // Built the same way as for an authorization request, with the RSSI current at this moment.
    ClientMetadata meta;
    meta.rssi = lastAdvertisementRssi();
    // The result comes back through notificationSent or notificationFailed, which are re-emitted
    // as lifecycleEventSent or lifecycleEventFailed.
    m_service->notify(nonce, aad, ciphertext, tag, meta.os, meta.osVersion, meta.app, meta.appVersion,
                      meta.transport, meta.rssi);
}
