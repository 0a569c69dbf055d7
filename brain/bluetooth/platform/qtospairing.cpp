/*
 * Implements the OsPairing calls on BlueZ through fresh QBluetoothLocalDevice objects. Device ids
 * are built from and parsed back into 48-bit addresses. Pair and unpair each check the current
 * pairing state first. They then run one request through a local event loop that waits for the
 * matching answer, any adapter error or a 60-second time-out.
 */
#include "bluetooth/platform/qtospairing.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace vaxon::platform {

QString QtOsPairing::idForAddress(quint64 address)
{
    // Only the low 48 bits are kept, printed as twelve upper-case hex digits with zero padding;
    // for example 0x1A2B3C4D5E6F gives BluetoothLE#BluetoothLE:1A2B3C4D5E6F-1A2B3C4D5E6F.
    const QString hex = QStringLiteral("%1").arg(address & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("BluetoothLE#BluetoothLE:%1-%2").arg(hex, hex);
}

std::optional<quint64> QtOsPairing::addressFromId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^BluetoothLE#BluetoothLE:?([0-9A-Fa-f:]{12,17})-([0-9A-Fa-f:]{12,17})$"));
    const auto match = pattern.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    // Only the second address is used, and colons are allowed: 11:22:33:44:55:66 loses its colons
    // to become 112233445566. Anything that is not then exactly twelve digits is refused.
    QString digits = match.captured(2);
    digits.remove(QLatin1Char(':'));
    if (digits.size() != 12)
        return std::nullopt;
    bool ok = false;
    const quint64 address = digits.toULongLong(&ok, 16);
    return ok ? std::optional<quint64>(address) : std::nullopt;
}

bool QtOsPairing::isPairingAvailable()
{
    QBluetoothLocalDevice adapter;
    return adapter.isValid();
}

std::optional<OsDeviceInformation> QtOsPairing::deviceFromBluetoothAddress(quint64 address)
{
    QBluetoothLocalDevice adapter;
    if (!adapter.isValid())
        return std::nullopt;
    OsDeviceInformation info;
    info.id = idForAddress(address);
    // Any state other than Unpaired counts as paired, and pairing is considered possible whenever
    // the adapter is not powered off.
    info.isPaired = adapter.pairingStatus(QBluetoothAddress(address)) != QBluetoothLocalDevice::Unpaired;
    info.canPair = adapter.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
    return info;
}

std::optional<OsDeviceInformation> QtOsPairing::deviceFromId(const QString &id)
{
    const auto address = addressFromId(id);
    if (!address)
        return std::nullopt;
    return deviceFromBluetoothAddress(*address);
}

std::optional<QBluetoothLocalDevice::Pairing> QtOsPairing::request(const QBluetoothAddress &address,
                                                                    QBluetoothLocalDevice::Pairing wanted)
{
    QBluetoothLocalDevice adapter;
    std::optional<QBluetoothLocalDevice::Pairing> answer;
    // The nested loop runs on the calling thread, so the adapter created here can deliver its
    // signals while the call blocks.
    QEventLoop loop;
    QObject::connect(&adapter, &QBluetoothLocalDevice::pairingFinished, &loop,
                     [&](const QBluetoothAddress &answered, QBluetoothLocalDevice::Pairing state) {
                         if (answered != address)
                             return;
                         answer = state;
                         loop.quit();
                     });
    QObject::connect(&adapter, &QBluetoothLocalDevice::errorOccurred, &loop, &QEventLoop::quit);
    // An adapter error or the time-out quits the loop with answer still empty, which callers read
    // as a failure.
    QTimer::singleShot(kAnswerTimeout, &loop, &QEventLoop::quit);
    adapter.requestPairing(address, wanted);
    loop.exec();
    return answer;
}

// The protection level is not consulted. An Unpaired answer means the request ended without a
// bond.
DevicePairingResultStatus QtOsPairing::pair(const QString &id, DevicePairingProtectionLevel)
{
    const auto address = addressFromId(id);
    if (!address)
        return DevicePairingResultStatus::Failed;
    const QBluetoothAddress target(*address);
    if (QBluetoothLocalDevice().pairingStatus(target) != QBluetoothLocalDevice::Unpaired)
        return DevicePairingResultStatus::AlreadyPaired;
    const auto answer = request(target, QBluetoothLocalDevice::AuthorizedPaired);
    if (!answer)
        return DevicePairingResultStatus::Failed;
    return *answer == QBluetoothLocalDevice::Unpaired ? DevicePairingResultStatus::NotPaired
                                                       : DevicePairingResultStatus::Paired;
}

DeviceUnpairingResultStatus QtOsPairing::unpair(const QString &id)
{
    const auto address = addressFromId(id);
    if (!address)
        return DeviceUnpairingResultStatus::Failed;
    const QBluetoothAddress target(*address);
    if (QBluetoothLocalDevice().pairingStatus(target) == QBluetoothLocalDevice::Unpaired)
        return DeviceUnpairingResultStatus::AlreadyUnpaired;
    const auto answer = request(target, QBluetoothLocalDevice::Unpaired);
    // Unpairing succeeds only on an explicit Unpaired answer for this address.
    if (!answer || *answer != QBluetoothLocalDevice::Unpaired)
        return DeviceUnpairingResultStatus::Failed;
    return DeviceUnpairingResultStatus::Unpaired;
}

DevicePairingResultStatus QtOsPairing::pairCustom(const QString &id, DevicePairingKinds,
                                                  DevicePairingProtectionLevel level,
                                                  const PairingRequestedHandler &)
{
    return pair(id, level);
}

} // namespace vaxon::platform
