// Discovery of the ring's FIDO service and its characteristics, the
// Control Point Length and the Status notifications.

#include "credentialmanager_winrt.h"

#include "logging.h"

#include <exception>

using vaxon::platform::BluetoothConnectionStatus;
using vaxon::platform::DeviceAccessStatus;
using vaxon::platform::FidoGattCharacteristicPtr;
using vaxon::platform::FidoGattServicePtr;
using vaxon::platform::GattCacheMode;
using vaxon::platform::GattCommunicationStatus;

namespace {

// The FIDO service is looked up by this UUID. The three characteristic UUIDs below differ only in
// their first group and are matched one by one during characteristic discovery.
const QBluetoothUuid kFidoService(QStringLiteral("0000FFFD-0000-1000-8000-00805F9B34FB"));
const QBluetoothUuid kControlPoint(QStringLiteral("F1D0FFF1-DEAA-ECEE-B42F-C9BA7ED623BB"));
const QBluetoothUuid kStatus(QStringLiteral("F1D0FFF2-DEAA-ECEE-B42F-C9BA7ED623BB"));
const QBluetoothUuid kControlPointLength(QStringLiteral("F1D0FFF3-DEAA-ECEE-B42F-C9BA7ED623BB"));

// Turns an access status into a fixed name for the log lines. Values outside the four listed cases
// fall through to "Unknown".
const char *accessName(DeviceAccessStatus status)
{
    switch (status) {
    case DeviceAccessStatus::Unspecified: return "Unspecified";
    case DeviceAccessStatus::Allowed: return "Allowed";
    case DeviceAccessStatus::DeniedByUser: return "DeniedByUser";
    case DeviceAccessStatus::DeniedBySystem: return "DeniedBySystem";
    }
    return "Unknown";
}

// Used only for failed statuses in this file, so Success never reaches it; any status not listed,
// Success included, would read as "Unknown".
QString communicationName(GattCommunicationStatus status)
{
    switch (status) {
    case GattCommunicationStatus::Unreachable: return QStringLiteral("Unreachable");
    case GattCommunicationStatus::ProtocolError: return QStringLiteral("ProtocolError");
    case GattCommunicationStatus::AccessDenied: return QStringLiteral("AccessDenied");
    default: return QStringLiteral("Unknown");
    }
}

// The outcome of one service request, written by the platform's handler.
struct ServicesResult
{
    // Stored with release only after status and services are written, so the waiting side sees
    // both once it sees the flag.
    std::atomic<bool> done{false};
    GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
    QList<FidoGattServicePtr> services;
};

} // namespace

void CredentialManagerWinRT::discoverFidoService()
{
    // Taken before any wait, so each step after a nested wait can tell whether a teardown began a
    // new generation in the meantime.
    const quint64 generation = m_linkGeneration;
    try {
        SPDLOG_INFO("Discovering FIDO service using WinRT");
        SPDLOG_INFO("Getting GATT services (Uncached)");
        // Held by a shared pointer that the callback also owns. A callback arriving after a
        // timeout then writes into a live object rather than into a returned frame.
        auto all = std::make_shared<ServicesResult>();
        m_device->getGattServices(GattCacheMode::Uncached, [all](GattCommunicationStatus status, const auto &services) {
            all->status = status;
            all->services = services;
            all->done.store(true, std::memory_order_release);
        });
        // Runs a nested event loop for at most kDiscoveryWaitMs. A disconnect can be handled
        // inside it, which is why the generation is checked next.
        const bool allInTime = boundedWait(all->done, kDiscoveryWaitMs);
        // Checked before the timeout result, so a connection already torn down ends silently
        // instead of reporting a failure through fail().
        if (!isCurrent(generation))
            return;
        if (!allInTime) {
            fail(QStringLiteral("Timeout waiting for GATT services"));
            return;
        }
        if (all->status != GattCommunicationStatus::Success) {
            fail(QStringLiteral("Failed to discover GATT services"));
            return;
        }

        // Only the status of the full listing gates progress; its services are never read. The
        // FIDO service comes from this second, UUID-filtered request.
        SPDLOG_INFO("Getting FIDO service using GetGattServicesForUuidAsync (Uncached)");
        auto fido = std::make_shared<ServicesResult>();
        m_device->getGattServicesForUuid(kFidoService, GattCacheMode::Uncached,
            [fido](GattCommunicationStatus status, const auto &services) {
                fido->status = status;
                fido->services = services;
                fido->done.store(true, std::memory_order_release);
            });
        const bool fidoInTime = boundedWait(fido->done, kDiscoveryWaitMs);
        if (!isCurrent(generation))
            return;
        if (!fidoInTime) {
            fail(QStringLiteral("Timeout waiting for FIDO service"));
            return;
        }
        if (fido->status != GattCommunicationStatus::Success) {
            fail(QStringLiteral("Failed to get FIDO service"));
            return;
        }
        if (fido->services.isEmpty()) {
            fail(QStringLiteral("FIDO service not found"));
            return;
        }
        // A list holding a null entry is treated like a failed request rather than a usable
        // service.
        if (!fido->services.first()) {
            fail(QStringLiteral("Failed to get FIDO service"));
            return;
        }
        // When several services match, only the first is kept.
        m_fidoService = fido->services.first();
        SPDLOG_INFO("FIDO service found and stored");
    } catch (const std::exception &e) {
        SPDLOG_ERROR("WinRT service discovery error: {}", e.what());
        fail(QStringLiteral("Service discovery error: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Reached only when every check above passed and the service is stored.
    onServiceDiscoveryCompleted();
}

void CredentialManagerWinRT::onServiceDiscoveryCompleted()
{
    SPDLOG_INFO("FIDO service discovery completed, discovering characteristics");
    // The state is raised only once the service is stored, before any characteristic work.
    setState(State::DiscoveringService);
    discoverFidoCharacteristics();
}

void CredentialManagerWinRT::discoverFidoCharacteristics()
{
    const quint64 generation = m_linkGeneration;
    try {
        SPDLOG_INFO("Discovering FIDO characteristics using WinRT");
        // Every later step dereferences m_device, so a missing device fails here first.
        if (!m_device) {
            fail(QStringLiteral("BLE device not available"));
            return;
        }
        const BluetoothConnectionStatus before = m_device->connectionStatus();
        SPDLOG_INFO("Device connection status before characteristic discovery: {}", int(before));
        if (before != BluetoothConnectionStatus::Connected) {
            SPDLOG_INFO("Device not connected (status: {}), waiting for connection...", int(before));
            // boundedWait asks the poll every 50 ms instead of this flag. The flag is never set,
            // so only the poll can end the wait before the 2000 ms limit.
            const std::atomic<bool> unused{false};
            const bool connected = boundedWait(unused, kConnectedWaitMs, 50, [this] {
                return m_device && m_device->connectionStatus() == BluetoothConnectionStatus::Connected;
            });
            if (!isCurrent(generation))
                return;
            if (!connected) {
                SPDLOG_INFO("Device still not connected after wait (status: {})", int(m_device->connectionStatus()));
                fail(QStringLiteral("Device not connected"));
                return;
            }
            SPDLOG_INFO("Device connected after wait");
        }

        struct Access
        {
            std::atomic<bool> done{false};
            DeviceAccessStatus status = DeviceAccessStatus::Unspecified;
        };
        auto access = std::make_shared<Access>();
        m_device->requestAccess([access](DeviceAccessStatus status) {
            access->status = status;
            access->done.store(true, std::memory_order_release);
        });
        // Neither a timeout nor a refusal stops discovery; both are only logged and the flow goes
        // on to the characteristics.
        const bool accessInTime = boundedWait(access->done, kAccessWaitMs);
        if (!isCurrent(generation))
            return;
        if (!accessInTime) {
            SPDLOG_WARN("Timeout waiting for device access request");
        } else {
            SPDLOG_INFO("Device access request result: {} ({})", int(access->status), accessName(access->status));
            if (access->status != DeviceAccessStatus::Allowed)
                SPDLOG_WARN("Device access not allowed: {} - characteristics may still be accessible if device is paired",
                    accessName(access->status));
        }

        // The service stored by discoverFidoService could be gone if the link was cleared in
        // between.
        if (!m_fidoService) {
            fail(QStringLiteral("FIDO service not available"));
            return;
        }
        struct Characteristics
        {
            std::atomic<bool> done{false};
            GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
            QList<FidoGattCharacteristicPtr> list;
        };
        auto found = std::make_shared<Characteristics>();
        m_fidoService->getCharacteristics(GattCacheMode::Uncached, [found](GattCommunicationStatus status, const auto &list) {
            found->status = status;
            found->list = list;
            found->done.store(true, std::memory_order_release);
        });
        const bool foundInTime = boundedWait(found->done, kDiscoveryWaitMs);
        if (!isCurrent(generation))
            return;
        if (!foundInTime) {
            fail(QStringLiteral("Timeout waiting for characteristics discovery"));
            return;
        }
        if (found->status != GattCommunicationStatus::Success) {
            fail(QStringLiteral("Failed to discover characteristics: %1").arg(communicationName(found->status)));
            return;
        }

        SPDLOG_INFO("Found {} characteristics in FIDO service", found->list.size());
        FidoGattCharacteristicPtr controlPoint, status, controlPointLength;
        // Null entries are skipped, so a characteristic that cannot be read only counts as missing
        // if no usable copy of its UUID appears.
        for (const FidoGattCharacteristicPtr &characteristic : std::as_const(found->list)) {
            if (!characteristic) {
                SPDLOG_WARN("Skipping a characteristic that cannot be read");
                continue;
            }
            // The last occurrence of a UUID wins.
            const QBluetoothUuid uuid = characteristic->uuid();
            if (uuid == kControlPoint)
                controlPoint = characteristic;
            else if (uuid == kStatus)
                status = characteristic;
            else if (uuid == kControlPointLength)
                controlPointLength = characteristic;
        }
        // Collects every absent name in one message. For example, with only the Control Point
        // Length present, the text reads "Missing required characteristics: Status ControlPoint".
        QString missing;
        if (!status)
            missing += QStringLiteral("Status ");
        if (!controlPointLength)
            missing += QStringLiteral("ControlPointLength ");
        if (!controlPoint)
            missing += QStringLiteral("ControlPoint ");
        if (!missing.isEmpty()) {
            fail(QStringLiteral("Missing required characteristics: %1").arg(missing.trimmed()));
            return;
        }

        // The && stops at the first characteristic that refuses, so the rest are not asked. Either
        // outcome is only logged and never stops the flow.
        const bool protectedAll
            = status->requireEncryption() && controlPointLength->requireEncryption() && controlPoint->requireEncryption();
        if (protectedAll)
            SPDLOG_INFO("Protection levels set to EncryptionRequired");
        else
            SPDLOG_WARN("Could not set protection levels: 0x{:08X} - {}", 0x80004005u, "refused by the platform");

        // Members are assigned only after all three are known to exist, so no partial set is ever
        // stored.
        m_controlPoint = controlPoint;
        m_status = status;
        m_controlPointLengthCharacteristic = controlPointLength;
        SPDLOG_INFO("All FIDO characteristics discovered and stored");

        SPDLOG_INFO("Reading Control Point Length characteristic");
        struct Read
        {
            std::atomic<bool> done{false};
            GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
            QByteArray value;
        };
        auto read = std::make_shared<Read>();
        controlPointLength->readValue(GattCacheMode::Uncached, [read](GattCommunicationStatus s, const QByteArray &value) {
            read->status = s;
            read->value = value;
            read->done.store(true, std::memory_order_release);
        });
        const bool readInTime = boundedWait(read->done, kDiscoveryWaitMs);
        if (!isCurrent(generation))
            return;
        // On a timeout, failed read or short value, m_controlPointLength keeps whatever it holds;
        // at construction that is kMinimumControlPointLength.
        if (!readInTime) {
            SPDLOG_WARN("Timeout reading Control Point Length, using default");
        } else if (read->status != GattCommunicationStatus::Success) {
            SPDLOG_WARN("Failed to read Control Point Length: {}, using default", communicationName(read->status));
        } else if (read->value.size() < 2) {
            SPDLOG_WARN("Control Point Length value too short ({} bytes), using default", read->value.size());
        } else {
            // The first byte is the high one. Bytes 0x02 0x00 give 512, and bytes 0x00 0x10 give
            // 16.
            const quint16 length = quint16(quint8(read->value.at(0)) << 8 | quint8(read->value.at(1)));
            // Lengths below 20 are raised to 20, so the 16 above becomes 20 while 512 is kept.
            m_controlPointLength = std::max(length, kMinimumControlPointLength);
            SPDLOG_INFO("Control Point Length (max write) = {} bytes", m_controlPointLength);
        }
    } catch (const std::exception &e) {
        SPDLOG_ERROR("WinRT characteristic discovery error: {}", e.what());
        fail(QStringLiteral("Characteristic discovery error: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Outside the try, so notification setup runs only after a complete, non-throwing discovery.
    onCharacteristicsDiscovered();
}

void CredentialManagerWinRT::onCharacteristicsDiscovered()
{
    SPDLOG_INFO("FIDO characteristics discovered, setting up notifications");
    if (!m_status) {
        SPDLOG_INFO("Status characteristic not found in map");
        fail(QStringLiteral("Status characteristic not available"));
        return;
    }
    // Removes a handler left by an earlier run, so a repeat setup never has two handlers feeding
    // the same notifications.
    if (m_valueChangedRegistration) {
        m_status->removeValueChangedHandler(m_valueChangedRegistration);
        m_valueChangedRegistration = 0;
    }
    // Runs on the platform's thread: sets the flag and hands the bytes to the
    // GUI thread; a notification of an older connection is dropped there.
    QPointer<CredentialManagerWinRT> self(this);
    const quint64 generation = m_linkGeneration;
    const auto received = m_notificationReceived;
    // The handler captures the generation and the shared flag, not raw members, because it can
    // fire after this connection is gone.
    m_valueChangedRegistration = m_status->addValueChangedHandler([self, generation, received](const QByteArray &value) {
        SPDLOG_DEBUG("*** ValueChanged callback FIRED in WinRT thread ***");
        received->store(true);
        SPDLOG_INFO("*** RECEIVED BLE NOTIFICATION: {} bytes ***", value.size());
        SPDLOG_DEBUG("ValueChanged callback triggered for Status characteristic, buffer length: {}", value.size());
        // Queued to the thread that owns self. The QPointer lets the posted call be dropped if the
        // instance was destroyed first.
        QMetaObject::invokeMethod(
            self,
            [self, generation, value] {
                // Skips bytes from an older connection, or from a destroyed instance, once a
                // teardown has advanced the generation.
                if (!self || self->m_linkGeneration != generation)
                    return;
                SPDLOG_DEBUG("Processing ValueChanged on main Qt thread, buffer length: {}", value.size());
                // Keeps a standard exception from processing one notification from escaping into
                // the event loop; it is only logged.
                try {
                    self->onStatusValueChanged(value);
                } catch (const std::exception &e) {
                    SPDLOG_ERROR("Error processing CTAP response: {}", e.what());
                }
            },
            Qt::QueuedConnection);
    });
    // The CCCD write result is only logged. A failed write does not stop the flow, which continues
    // at once without waiting for this callback.
    m_status->enableNotifications([](GattCommunicationStatus status) {
        if (status == GattCommunicationStatus::Success)
            SPDLOG_INFO("CCCD write completed successfully - notifications enabled");
        else
            SPDLOG_ERROR("CCCD write failed: {}", int(status));
    });
    SPDLOG_INFO("CCCD write initiated (async) - notifications should be enabled shortly");
    // Cleared here so the flag reflects only notifications that the handler registered above
    // receives from this point on.
    m_notificationReceived->store(false);
    setState(State::ChannelReady);
    SPDLOG_INFO("WinRT FIDO channel ready, starting authentication");
    // GetInfo is not sent at once. It waits for this timer, giving the asynchronous CCCD write
    // time to land before the first CTAP request.
    m_settleTimer.start();
}

void CredentialManagerWinRT::onSettleDelayElapsed()
{
    SPDLOG_INFO("CCCD settle delay complete");
    SPDLOG_INFO("*** STARTING TO WAIT FOR DEVICE RESPONSE - USER INTERACTION MAY BE REQUIRED ***");
    // Starts the CTAP flow. Its answer comes back through the Status notifications registered
    // above.
    requestGetInfo();
}
