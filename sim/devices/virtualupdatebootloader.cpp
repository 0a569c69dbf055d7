/*
 * Simulates a ring's update bootloader on top of a VirtualFlash. boot() swaps in a staged
 * bootloader and, from the verified images and the recovery and stay flags, picks either the
 * application or update mode. It then reconfigures the GATT server, the responder's mode and the
 * advertisement to match. In update mode, updateServiceWritten routes control writes to
 * baseAddress, which erases and arms a transfer, or to finalCommand, which verifies and installs.
 * It routes data writes to plain or acknowledged chunk handling. Every restart goes through a
 * single-shot timer that calls boot() again after restartMs, and the Faults fields inject drops,
 * power loss, CRC errors and refusals once each.
 */
#include "devices/virtualupdatebootloader.h"

#include "devices/ringprotocolresponder.h"
#include "devices/virtualdevice.h"

#include <QTimer>
#include <QtEndian>

namespace vaxon::sim {

namespace {

constexpr qint64 kMinimumPlainGapNs = 10'000'000;
// Acknowledged chunk index i is written at i * 242, so index 3 lands at offset 726.
constexpr int kAcknowledgedChunkSize = 242;
constexpr int kWindowSize = 20;
constexpr quint8 kRebooting = 0x01;
constexpr quint8 kNegative = 0x02;
constexpr quint8 kPositive = 0x03;
constexpr quint8 kFinalCommand = 0x07;

// Runs f after what is queued now and what that queues in turn (the
// notifications of an answer go out before the link drops).
void afterQueued(QObject *context, std::function<void()> f)
{
    QMetaObject::invokeMethod(
        context, [context, f] { QMetaObject::invokeMethod(context, f, Qt::QueuedConnection); }, Qt::QueuedConnection);
}

// Status byte, then the index little-endian: index 0x0102 gives status, 0x02, 0x01.
QByteArray confirmation(quint8 status, quint16 index)
{
    QByteArray value(3, '\0');
    value[0] = char(status);
    value[1] = char(index & 0xFF);
    value[2] = char(index >> 8);
    return value;
}

QString versionText(const fixtures::ImageInfo &image)
{
    return QStringLiteral("%1.%2.%3").arg(image.major).arg(image.minor).arg(image.revision);
}

} // namespace

VirtualUpdateBootloader *VirtualUpdateBootloader::attachTo(
    VirtualDevice &device, RingProtocolResponder &responder, const VirtualFlash &flash)
{
    // Reuses a GATT server already on the device, and otherwise attaches one. Booting at once sets
    // the mode before any client connects.
    auto *server = device.gattServerAs<VirtualGattServer>();
    if (!server)
        server = VirtualGattServer::attachTo(&device);
    auto *bootloader = new VirtualUpdateBootloader(device, *server, responder, flash);
    bootloader->boot();
    return bootloader;
}

VirtualUpdateBootloader::VirtualUpdateBootloader(
    VirtualDevice &device, VirtualGattServer &server, RingProtocolResponder &responder, const VirtualFlash &flash)
    : QObject(&device)
    , m_device(&device)
    , m_server(&server)
    , m_responder(responder)
    , m_flash(flash)
{
    // Saved before update mode changes the MTU, so enterApplication can put it back.
    m_normalMtu = server.mtu;
    m_clock.start();
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &VirtualUpdateBootloader::restartTimerFired);
}

quint8 VirtualUpdateBootloader::crc8(const QByteArray &bytes)
{
    // Polynomial 0x31, initial 0xFF, most significant bit first, no reflection.
    quint8 crc = 0xFF;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<quint8>((crc << 1) ^ 0x31) : static_cast<quint8>(crc << 1);
    }
    return crc;
}

QString VirtualUpdateBootloader::bootloaderDigits() const
{
    const auto image = m_flash.verifiedBootloader();
    if (!image)
        return QStringLiteral("000");
    // The version digits run together, so 1.2.3 gives "123". enterUpdateMode appends "0" and
    // decodes the result as hex, giving the bytes 0x12, 0x30.
    return QStringLiteral("%1%2%3").arg(image->major).arg(image->minor).arg(image->revision);
}

int VirtualUpdateBootloader::lostPlainWrites() const
{
    return static_cast<int>(std::count_if(m_dataWrites.cbegin(), m_dataWrites.cend(), [](const DataWrite &w) { return w.lost; }));
}

void VirtualUpdateBootloader::clearRecord()
{
    m_controlWrites.clear();
    m_dataWrites.clear();
    m_confirmationsSent.clear();
}

QLowEnergyCharacteristic::PropertyTypes VirtualUpdateBootloader::confirmationProperties() const
{
    switch (confirmations) {
    case Confirmations::Notify:
        return QLowEnergyCharacteristic::Notify;
    case Confirmations::Indicate:
        return QLowEnergyCharacteristic::Indicate;
    case Confirmations::Both:
        // Both leaves the switch and returns Notify and Indicate together.
        break;
    }
    return QLowEnergyCharacteristic::PropertyTypes(QLowEnergyCharacteristic::Notify | QLowEnergyCharacteristic::Indicate);
}

void VirtualUpdateBootloader::restartRequested()
{
    // With noRestart only the responder's mode returns to Normal, and the ring keeps running.
    if (m_faults.noRestart) {
        m_responder.state().mode = RingProtocolState::Mode::Normal;
        return;
    }
    // The answer and the link drop of the firmware go out first; the ring
    // is silent while it restarts.
    m_stayInBootloader = true;
    ++m_restarts;
    if (m_device)
        m_device->setAdvertising(false);
    bootAfterRestart(false);
}

void VirtualUpdateBootloader::restart(bool intoBootloader)
{
    // The link drops immediately and the transfer state is lost before the ring goes silent.
    if (m_server)
        m_server->dropLink();
    loseTransfer();
    m_stayInBootloader = intoBootloader;
    ++m_restarts;
    if (m_device)
        m_device->setAdvertising(false);
    bootAfterRestart(false);
}

void VirtualUpdateBootloader::restartIntoRecovery()
{
    m_recovery = true;
    restart(true);
}

void VirtualUpdateBootloader::loseTransfer()
{
    m_armed = false;
    m_acknowledged = false;
    m_plainPosition = 0;
    m_expectedIndex = 0;
    m_discarding = false;
    m_chunkNumber = 0;
    m_sinceConfirmation = 0;
    m_lastDataWriteNs = -1;
}

void VirtualUpdateBootloader::bootAfterRestart(bool powerReturns)
{
    // The flag is ORed so that a later restart without power loss cannot clear a pending power
    // return. Calling start again resets the countdown.
    m_powerReturnsAtBoot = m_powerReturnsAtBoot || powerReturns;
    m_restartTimer.start(restartMs);
}

void VirtualUpdateBootloader::restartTimerFired()
{
    if (!m_device)
        return;
    if (m_powerReturnsAtBoot) {
        m_powerReturnsAtBoot = false;
        m_device->setPoweredOn(true);
    }
    boot();
}

void VirtualUpdateBootloader::boot()
{
    // The link is dropped and the transfer forgotten before anything else, so no partial transfer
    // survives a boot.
    if (!m_device || !m_server)
        return;
    // A rebooted device holds no link.
    m_server->dropLink();
    loseTransfer();
    // A staged bootloader replaces the running one first.
    if (VirtualFlash::verified(m_flash.staging, fixtures::ImageKind::Bootloader)) {
        if (m_faults.powerLossDuringSwap) {
            // Half copied when the power went: the region holds a broken image.
            m_faults.powerLossDuringSwap = false;
            // Only the first half of the staged image is kept; the check below decides whether
            // that still verifies.
            m_flash.bootloader = m_flash.staging.left(m_flash.staging.size() / 2);
        } else {
            m_flash.bootloader = m_flash.staging;
        }
        m_flash.staging.clear();
    }
    // Without a bootloader that verifies, the recovery loader takes over, and
    // keeps the ring until a firmware is installed.
    if (!m_flash.verifiedBootloader())
        m_recovery = true;
    const auto application = m_flash.verifiedApplication();
    if (m_recovery)
        enterUpdateMode();
    else if (!m_stayInBootloader && application)
        enterApplication(*application);
    else
        enterUpdateMode();
    // Staying in the bootloader applies to one boot only.
    m_stayInBootloader = false;
    m_device->setAdvertising(true);
    emit booted(m_updateMode);
}

void VirtualUpdateBootloader::enterUpdateMode()
{
    m_updateMode = true;
    m_server->setUpdateServiceSide(this);
    m_server->mtu = updateMtu;
    m_responder.state().mode = RingProtocolState::Mode::Bootloader;
    // Same name and address; the update service instead of the ring service,
    // and company data that starts with the bootloader version's digits.
    if (m_recovery) {
        // Recovery advertises both the recovery and update services and clears any manufacturer
        // data override.
        m_device->setRecoveryMode(true);
        m_device->setAdvertisedServicesOverride(QList<QBluetoothUuid>{
            VirtualGattServer::recoveryServiceUuid(), VirtualGattServer::updateServiceUuid()});
        m_device->setManufacturerDataOverride(std::nullopt);
        return;
    }
    m_device->setRecoveryMode(false);
    m_device->setAdvertisedServicesOverride(QList<QBluetoothUuid>{VirtualGattServer::updateServiceUuid()});
    m_device->setManufacturerDataOverride(QByteArray::fromHex((bootloaderDigits() + QLatin1Char('0')).toLatin1()));
}

void VirtualUpdateBootloader::enterApplication(const fixtures::ImageInfo &application)
{
    m_updateMode = false;
    m_server->setUpdateServiceSide(nullptr);
    m_server->mtu = m_normalMtu;
    RingProtocolState &state = m_responder.state();
    state.mode = RingProtocolState::Mode::Normal;
    state.firmwareRevision = versionText(application);
    m_server->firmwareRevision = state.firmwareRevision.toUtf8();
    if (const auto bootloader = m_flash.verifiedBootloader()) {
        state.bootloaderVersion = versionText(*bootloader);
        // Packs the bootloader version in decimal: 1.2.3 gives 123.
        m_device->setBootloaderVersion(bootloader->major * 100 + bootloader->minor * 10 + bootloader->revision);
    }
    m_device->setFirmwareVersion({application.major, application.minor, application.revision});
    m_device->setRecoveryMode(false);
    m_device->setAdvertisedServicesOverride(std::nullopt);
    m_device->setManufacturerDataOverride(std::nullopt);
}

void VirtualUpdateBootloader::updateServiceWritten(const QBluetoothUuid &characteristicUuid, const QByteArray &value)
{
    if (!m_updateMode)
        return;
    if (characteristicUuid == VirtualGattServer::updateBaseAddressUuid()) {
        m_controlWrites.append(value);
        // The base address characteristic carries both commands: the single byte 0x07 is the final
        // command, and any other value is read as a base address.
        if (value.size() == 1 && static_cast<quint8>(value.at(0)) == kFinalCommand) {
            m_finalCommandAtNs = m_clock.nsecsElapsed();
            finalCommand();
        }
        else
            baseAddress(value);
    } else if (characteristicUuid == VirtualGattServer::updateRawDataUuid()) {
        data(value);
    }
}

void VirtualUpdateBootloader::baseAddress(const QByteArray &value)
{
    if (value.size() != 4)
        return;
    const quint8 action = static_cast<quint8>(value.at(0));
    // The value is an action byte, then a 24-bit little-endian address. Action 0x03 selects
    // acknowledged chunks and 0x02 plain writes; both must target ApplicationAddress.
    const quint32 address = static_cast<quint8>(value.at(1)) | (static_cast<quint8>(value.at(2)) << 8)
        | (static_cast<quint8>(value.at(3)) << 16);
    if ((action != 0x02 && action != 0x03) || address != VirtualFlash::ApplicationAddress)
        return; // a command the bootloader does not know
    loseTransfer();
    m_acknowledged = action == 0x03;
    // A verified application is kept in the second bank before the erase, for the
    // rebootIntoOldFirmware fault.
    if (m_flash.verifiedApplication())
        m_flash.secondBank = m_flash.application;
    m_flash.application.clear();
    ++m_erases;
    m_armed = true;
    // The link drops eraseMs later, as if the erase kept the ring busy, unless that fault is
    // switched off.
    if (!m_faults.noDropAfterBaseAddress) {
        QPointer<VirtualGattServer> server = m_server;
        QTimer::singleShot(eraseMs, this, [server] {
            if (server)
                server->dropLink();
        });
    }
}

void VirtualUpdateBootloader::data(const QByteArray &value)
{
    const qint64 now = m_clock.nsecsElapsed();
    DataWrite write{value, now, false};
    // Before a base address, writes are recorded but written nowhere.
    if (!m_armed) {
        m_dataWrites.append(write);
        return;
    }
    // Every armed write gets a chunk number, lost or refused ones included, and the fault fields
    // compare against it.
    const int chunkNumber = m_chunkNumber++;
    if (!m_acknowledged) {
        // A busy flash loses a chunk that comes sooner than 10 ms after the last.
        write.lost = m_lastDataWriteNs >= 0 && now - m_lastDataWriteNs < kMinimumPlainGapNs;
        m_lastDataWriteNs = now;
        if (!write.lost) {
            m_flash.writeApplication(m_plainPosition, value);
            m_plainPosition += value.size();
        }
        m_dataWrites.append(write);
    } else {
        m_dataWrites.append(write);
        acknowledgedChunk(value, chunkNumber);
    }

    if (chunkNumber == m_faults.dropAtChunk) {
        m_faults.dropAtChunk = -1;
        QPointer<VirtualGattServer> server = m_server;
        // Queued twice, so the notifications of this write go out before the link drops.
        afterQueued(this, [server] {
            if (server)
                server->dropLink();
        });
    }
    if (chunkNumber == m_faults.powerLossAtChunk) {
        m_faults.powerLossAtChunk = -1;
        loseTransfer();
        // The device is powered off now, and bootAfterRestart(true) turns it back on when the
        // timer boots it.
        m_device->setPoweredOn(false);
        ++m_restarts;
        bootAfterRestart(true);
    }
}

qint64 VirtualUpdateBootloader::expectedImageSize() const
{
    // The image length is a little-endian 32-bit value at offset 12, plus the header size. With
    // fewer than 16 bytes it returns -1, so no chunk can complete the image.
    if (m_flash.application.size() < 16)
        return -1;
    return fixtures::ImageHeaderSize + qFromLittleEndian<quint32>(m_flash.application.constData() + 12);
}

void VirtualUpdateBootloader::acknowledgedChunk(const QByteArray &value, int chunkNumber)
{
    const auto refuse = [this] {
        // Everything up to the resend of the expected chunk is discarded.
        const bool first = !m_discarding;
        m_discarding = true;
        // Per-chunk style answers every refused chunk. The windowed style sends one negative
        // confirmation, naming the expected index, per run of discarded chunks.
        if (ackStyle == AckStyle::PerChunk || first)
            confirm(confirmation(kNegative, m_expectedIndex), false);
    };
    // A chunk needs a CRC byte, a two-byte little-endian index and at least one data byte.
    if (value.size() < 4) {
        refuse();
        return;
    }
    const quint8 crc = static_cast<quint8>(value.at(0));
    const quint16 index = static_cast<quint8>(value.at(1)) | (static_cast<quint8>(value.at(2)) << 8);
    QByteArray chunk = value.mid(3);
    if (chunkNumber == m_faults.crcErrorAtChunk) {
        m_faults.crcErrorAtChunk = -1;
        // Flipping a bit of the first data byte makes the CRC check below fail for this chunk.
        chunk[0] = char(chunk.at(0) ^ 0x10);
    }
    bool forcedRefusal = false;
    if (chunkNumber == m_faults.nackAtChunk) {
        m_faults.nackAtChunk = -1;
        forcedRefusal = true;
    }
    if (index != m_expectedIndex || crc8(chunk) != crc || forcedRefusal) {
        refuse();
        return;
    }
    m_discarding = false;
    m_flash.writeApplication(qint64(index) * kAcknowledgedChunkSize, chunk);
    ++m_expectedIndex;
    ++m_sinceConfirmation;
    const qint64 size = expectedImageSize();
    // With an image size of 1000, the fifth chunk completes it (5 × 242 = 1210). The window then
    // ends early, and its positive confirmation names that chunk's index.
    const bool complete = size > 0 && qint64(m_expectedIndex) * kAcknowledgedChunkSize >= size;
    const bool endsWindow = m_sinceConfirmation >= kWindowSize || complete;
    if (endsWindow)
        m_sinceConfirmation = 0;
    if (ackStyle == AckStyle::PerChunk || endsWindow)
        confirm(confirmation(kPositive, index), endsWindow);
}

void VirtualUpdateBootloader::confirm(const QByteArray &value, bool endsWindow)
{
    if (m_faults.silentConfirmations)
        return;
    QPointer<VirtualGattServer> server = m_server;
    // Whether the server exists and confirmations are enabled is checked when sending, and a
    // confirmation is recorded only if it is actually sent.
    const auto send = [this, server, value] {
        if (!server || !server->updateConfirmationsEnabled())
            return;
        m_confirmationsSent.append(value);
        server->sendUpdateConfirmation(value);
    };
    // A window-ending confirmation is delayed by programmingMsPerWindow, as if the chunks were
    // being programmed.
    if (endsWindow && programmingMsPerWindow > 0)
        QTimer::singleShot(programmingMsPerWindow, this, send);
    else
        send();
}

void VirtualUpdateBootloader::finalCommand()
{
    if (!m_armed)
        return;
    // Disarmed first, so a repeated final command does nothing.
    m_armed = false;
    std::optional<fixtures::ImageInfo> image;
    if (!m_faults.refuseImage)
        image = fixtures::verifyImage(m_flash.application, fixtures::testSigningPublicKey());
    if (!image) {
        // Nothing installed: the region is marked unbootable.
        ++m_refusedImages;
        m_flash.application.clear();
    } else if (image->kind == fixtures::ImageKind::Bootloader) {
        ++m_installs;
        // A bootloader image is only staged; the next boot copies it over the running bootloader.
        m_flash.staging = m_flash.application;
        m_flash.application.clear();
    } else {
        ++m_installs;
        m_recovery = false;
        // With this fault the ring restarts into the application saved before the erase.
        if (m_faults.rebootIntoOldFirmware && !m_flash.secondBank.isEmpty())
            m_flash.application = m_flash.secondBank;
    }
    confirm(QByteArray(1, char(kRebooting)), false);
    // The rebooting confirmation and its notification go out before restart drops the link.
    afterQueued(this, [this] { restart(false); });
}

} // namespace vaxon::sim
