/*
 * Runs a secure-element script on a ring through a RingConnector that other code also uses.
 * startUpdate decodes the token from the image, then sends the script header at once if already
 * connected, or else connects and sends it on deviceConnected. Answers come back through the
 * response handler registered in setRingConnector. A successful setHeader starts the APDUs, and
 * each accepted status word moves currentIndex on and sends the next one, until the end sets
 * Success. runInProgress (Connecting or Uploading) gates every callback, so answers after a reset
 * send nothing. Lost links reconnect up to maxConnectAttempts times. A failure restores bond
 * persistence, disconnects and sets Failure.
 */
#include "secureelementupdater.h"

#include "formatters.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ringconnector.h"
#include "webservice/firmwaremeta.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <cstring>

namespace {

constexpr int kRequestTimeoutSeconds = 60;
constexpr int kSetHeaderProcedure = 3;
constexpr int kExecuteProcedure = 0;

std::string upperHex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper().toStdString();
}

} // namespace

SecureElementUpdater::SecureElementUpdater(std::shared_ptr<RingConnector> connector)
    : maxConnectAttempts(3)
    , m_connector(std::move(connector))
{
}

SecureElementUpdater::~SecureElementUpdater() = default;

// Must run once the object is owned by a shared_ptr, because setRingConnector calls
// shared_from_this.
void SecureElementUpdater::construct()
{
    setRingConnector(m_connector);
}

void SecureElementUpdater::setRingConnector(std::shared_ptr<RingConnector> connector)
{
    if (!connector) {
        SPDLOG_ERROR("SecureElementUpdater received null ring connector");
        return;
    }
    // Removes every connection from the old connector to this object. When the same connector is
    // passed again, the existing connections stay, and UniqueConnection below avoids a duplicate.
    if (m_connector && m_connector != connector)
        disconnect(m_connector.get(), nullptr, this, nullptr);
    m_connector = std::move(connector);
    auto self = std::dynamic_pointer_cast<SecureElementUpdater>(shared_from_this());
    // Registers this updater as the handler for APDU packages, which routes the ring's answers to
    // the execute callbacks below.
    m_connector->registerResponseHandler<dravik::protocol::ApduCommandsResponseHandler>(
        commonDataTypes_PackageId_APDU, self);
    connect(m_connector.get(), &RingConnector::deviceDisconnected, this,
        &SecureElementUpdater::handleConnectorDisconnected, Qt::UniqueConnection);
}

bool SecureElementUpdater::loadSecureElementJsonFile(const FirmwareImage &image)
{
    try {
        const nlohmann::json payload = secureelementscript::decodeTokenPayload(image.data);
        const SecureElementScriptHeader header = secureelementscript::readHeader(payload);
        // m_header is replaced only after readHeader succeeds. Any exception from the steps
        // returns false after logging its text.
        m_header = header;
        SPDLOG_INFO("[HEADER PARSE]");
        SPDLOG_INFO("  header hex: {}", payload.at("header").get<std::string>());
        SPDLOG_INFO("  magic: {}", m_header.magic.toStdString());
        SPDLOG_INFO("  protocol: {}", m_header.protocol);
        SPDLOG_INFO("  script_length: {}", m_header.scriptLength);
        SPDLOG_INFO("  nonce (hex): {}", upperHex(m_header.nonce));
        SPDLOG_INFO("  tag   (hex): {}", upperHex(m_header.tag));
        auto loaded = secureelementscript::readItems(payload);
        if (!loaded) {
            SPDLOG_WARN("Items is not an array");
            return false;
        }
        items = std::move(*loaded);
        return true;
    } catch (const std::exception &e) {
        SPDLOG_ERROR("Failed to process JWT: {}", e.what());
        return false;
    }
}

void SecureElementUpdater::startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &)
{
    SPDLOG_INFO("Starting secure element update");
    setUpdateProgress(0);
    setUpdateState(Connecting);
    if (!m_connector) {
        SPDLOG_ERROR("SecureElementUpdater has no ring connector");
        setUpdateState(Failure);
        return;
    }
    // Bond-address persistence is turned off for the run. It is turned back on by resetUpdate and
    // on every success or failure path.
    m_connector->setPersistBondAddressOnConnect(false);
    SPDLOG_INFO("No local file found, using supplied JWT");
    if (!loadSecureElementJsonFile(image)) {
        m_connector->setPersistBondAddressOnConnect(true);
        setUpdateState(Failure);
        return;
    }
    // Resets the per-run counters, so the attempt count and link flag do not carry over from an
    // earlier run.
    connectAttempts = 0;
    m_linkUp = false;
    targetAddress = address;
    // An existing connection goes straight to the header and the state stays Connecting, which
    // runInProgress also accepts.
    if (m_connector->connectorState() == RingConnector::Connected)
        sendHeaderToRing();
    else
        connectToTargetDevice();
}

void SecureElementUpdater::resetUpdate()
{
    if (m_connector)
        m_connector->setPersistBondAddressOnConnect(true);
    setUpdateProgress(0);
    // Nothing ends runInProgress, so any answer still pending is dropped by runStopped.
    setUpdateState(Nothing);
}

void SecureElementUpdater::connectToTargetDevice()
{
    // The connection callbacks of this updater: each call replaces the
    // earlier ones, and they stay after the run. The connector is shared
    // (the bundle update's version probe connects through it too): only a
    // run that waits for its link sends the script.
    disconnect(m_connectedCallback);
    // Holding the connections lets the next call remove them, so each connector signal triggers at
    // most one of these handlers.
    disconnect(m_errorCallback);
    m_connectedCallback = connect(m_connector.get(), &RingConnector::deviceConnected, this, [this] {
        if (!runInProgress()) {
            SPDLOG_INFO("Ring connected outside a secure element run; nothing sent");
            return;
        }
        SPDLOG_INFO("Ring connected!");
        setUpdateState(Uploading);
        sendHeaderToRing();
    });
    m_errorCallback = connect(m_connector.get(), &RingConnector::errorOccured, this, [this](const Error &error) {
        // m_linkUp is set only once the header is sent, so an error before that counts as a failed
        // connection, not a lost link.
        if (m_linkUp && runInProgress()) {
            // The connector reports a lost link of a working connection as an
            // error, without a disconnect: a link loss, not a failed connection.
            SPDLOG_WARN("Link to the ring lost during the script: {}", error.text());
            m_linkUp = false;
            m_lossHandled = true;
            // Queued so that linkLost runs after the connector's error emission returns.
            // m_lossHandled makes the deviceDisconnected that may follow be ignored.
            QMetaObject::invokeMethod(this, &SecureElementUpdater::linkLost, Qt::QueuedConnection);
            return;
        }
        SPDLOG_ERROR("Connection failed: {}", error.text());
        m_connector->setPersistBondAddressOnConnect(true);
        setUpdateState(Failure);
    });
    // A copy is captured, so the filter does not read a member that a later startUpdate could
    // change.
    const vaxon::Address target = targetAddress;
    m_connector->connectToDevice([target](const Advertisement &advertisement) {
        const vaxon::Address device = advertisement.getAddress();
        // A device matches only when its name, the validity of its device info and the device-info
        // address all equal the target's.
        return device.name() == target.name()
            && device.deviceInfo().isValid() == target.deviceInfo().isValid()
            && device.deviceInfo().address() == target.deviceInfo().address();
    });
}

void SecureElementUpdater::sendHeaderToRing()
{
    SPDLOG_INFO("Sending header to ring");
    // From here on an error counts as a lost link. m_lossHandled is cleared for the new link.
    m_linkUp = true;
    m_lossHandled = false;
    unifiedProtocol_Request request = unifiedProtocol_Request_init_zero;
    request.packageId = commonDataTypes_PackageId_APDU;
    // Keeps the low 32 bits of the millisecond clock, so the value wraps around.
    request.timestamp = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFFu);
    request.which_member = unifiedProtocol_Request_apduCommands_tag;
    auto &apdu = request.member.apduCommands;
    apdu.procId = kSetHeaderProcedure;
    apdu.has_params = true;
    apdu.params.which_params = apdu_commands_RequestParams_scriptHeader_tag;
    auto &header = apdu.params.params.scriptHeader;
    // The 4 magic bytes as text: the field ends at the first zero byte.
    std::memset(header.magic, 0, sizeof header.magic);
    std::memcpy(header.magic, m_header.magic.constData(), std::min<size_t>(4, m_header.magic.size()));
    header.protocol = m_header.protocol;
    header.script_length = m_header.scriptLength;
    std::memcpy(header.nonce, m_header.nonce.constData(), sizeof header.nonce);
    std::memcpy(header.tag, m_header.tag.constData(), sizeof header.tag);
    sendRequest(kSetHeaderProcedure, request);
}

void SecureElementUpdater::sendRequest(int procedure, const unifiedProtocol_Request &request)
{
    // A request that cannot go out would leave the run waiting for ever.
    if (const auto error = m_connector->sendUnifiedProtocolRequest(procedure, request, kRequestTimeoutSeconds)) {
        SPDLOG_ERROR("Secure element request could not be sent: {}", *error);
        endRunInFailure();
    }
}

// Has a side effect: it logs whenever it reports the run as stopped.
bool SecureElementUpdater::runStopped() const
{
    if (runInProgress())
        return false;
    // The run was reset (its page left) while a command was with the ring:
    // the answer ends it here, and no further command goes out.
    SPDLOG_INFO("Secure element run stopped; no further commands are sent");
    return true;
}

void SecureElementUpdater::executeSetHeaderCommandCallback()
{
    if (runStopped())
        return;
    SPDLOG_INFO("setHeader executed with success, will send APDUs");
    sendApdusToRing();
}

void SecureElementUpdater::sendApdusToRing()
{
    SPDLOG_INFO("Will send apuds to the ring");
    currentIndex = 0;
    sendNextApdu();
}

QString SecureElementUpdater::currentDescription() const
{
    // Range-checked, so an index past the list gives an empty string.
    return currentIndex >= 0 && currentIndex < items.size() ? items.at(currentIndex).description : QString();
}

void SecureElementUpdater::sendNextApdu()
{
    // With no items this reaches Success right after setHeader succeeds.
    if (currentIndex < items.size()) {
        const SecureElementScriptItem &item = items.at(currentIndex);
        SPDLOG_INFO("Sending apdu {}", item.description);
        const std::vector<uint8_t> bytes(item.data.cbegin(), item.data.cend());
        // Progress counts APDUs sent, not answered: with 4 items, sending index 0 gives 0.25 and
        // sending index 3 gives 1.0.
        const float progress = float(currentIndex + 1) / float(items.size());
        sendRequest(kExecuteProcedure, dravik::protocol::apdu::buildExecuteRequest(bytes));
        // sendRequest may already have ended the run, and then the progress is left unchanged.
        if (updateState() == Failure)
            return;
        SPDLOG_INFO("Update progress {}", progress);
        setUpdateProgress(progress);
        return;
    }
    SPDLOG_INFO("All APDUs sent, disconnecting from ring");
    m_connector->setPersistBondAddressOnConnect(true);
    disconnectOwnLink();
    setUpdateState(Success);
}

void SecureElementUpdater::executeExecuteCommandCallback(const std::vector<uint8_t> &apdu)
{
    if (runStopped())
        return;
    SPDLOG_INFO("APDU executed: {}", currentDescription());
    if (apdu.size() < 2) {
        SPDLOG_ERROR("Invalid APDU response - no SW code");
        endRunInFailure();
        return;
    }
    // The last two bytes are the status word. For example, 0x6A 0x82 gives "6A82", zero-padded to
    // four upper-case digits.
    const int word = (apdu[apdu.size() - 2] << 8) | apdu[apdu.size() - 1];
    const QString statusWord = QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    // An index beyond the list gets no expected words, so only "9000" is accepted.
    QStringList accepted = currentIndex < items.size() ? items.at(currentIndex).expectedStatusWords : QStringList();
    if (accepted.isEmpty())
        accepted << QStringLiteral("9000");
    // The comparison is case-sensitive, so a script word such as "6a82" never matches.
    if (accepted.contains(statusWord, Qt::CaseSensitive)) {
        ++currentIndex;
        sendNextApdu();
        return;
    }
    SPDLOG_ERROR("Invalid SW code {} for APDU {} (expecting: {})", statusWord, currentDescription(),
        QStringLiteral("[%1]").arg(accepted.join(QLatin1Char(','))));
    endRunInFailure();
}

void SecureElementUpdater::executeExecuteCommandFailureCallback(const std::optional<std::string> &error)
{
    if (runStopped())
        return;
    SPDLOG_ERROR("APDU failed: {}", currentDescription());
    SPDLOG_ERROR("Failure reason: {}", error.value_or(std::string()));
    endRunInFailure();
}

void SecureElementUpdater::executeSetHeaderCommandFailureCallback(const std::optional<std::string> &error)
{
    if (runStopped())
        return;
    SPDLOG_ERROR("setHeader command failed: {}", error.value_or(std::string()));
    endRunInFailure();
}

void SecureElementUpdater::endRunInFailure()
{
    // The state is still in progress during the disconnect. m_ownDisconnect keeps
    // handleConnectorDisconnected from treating that disconnect as a lost link.
    m_connector->setPersistBondAddressOnConnect(true);
    disconnectOwnLink();
    setUpdateState(Failure);
}

void SecureElementUpdater::disconnectOwnLink()
{
    // The flag is true only for the duration of the call, so it covers only a deviceDisconnected
    // emitted during disconnectFromDevice.
    m_ownDisconnect = true;
    m_connector->disconnectFromDevice();
    m_ownDisconnect = false;
}

bool SecureElementUpdater::runInProgress() const
{
    return updateState() == Connecting || updateState() == Uploading;
}

void SecureElementUpdater::handleConnectorDisconnected()
{
    // The connector is shared: only a loss of this run's link is ours to
    // handle, never our own disconnect nor one after the run ended, nor the
    // disconnect of a loss already handled.
    const bool notOurs = m_ownDisconnect || !runInProgress() || m_lossHandled;
    // Both flags are cleared on every disconnect, ours or not, so the next link starts clean.
    m_linkUp = false;
    m_lossHandled = false;
    if (notOurs)
        return;
    linkLost();
}

void SecureElementUpdater::linkLost()
{
    // Checked again because the queued call may run after the run has ended.
    if (!runInProgress())
        return;
    setUpdateProgress(0);
    ++connectAttempts;
    // With maxConnectAttempts at 3, the first two losses reconnect and the third sets Failure.
    // startUpdate resets the count.
    if (connectAttempts == maxConnectAttempts) {
        m_connector->setPersistBondAddressOnConnect(true);
        setUpdateState(Failure);
        return;
    }
    connectToTargetDevice();
}
