#pragma once

// The GATT server side of a virtual ring or stick: the Device Information
// service, the ring service with its 4-byte length framing, the FIDO service
// (VirtualFidoService), the recovery service and the bootloader update service, the MTU it negotiates, faults on
// demand and a record of everything it received. It plays the device's
// firmware: it accepts only what a real device accepts (writes without
// response that fit the MTU, well-formed frames, notifications only once the
// central enabled them).

#include "bluetooth/platform/gattcentral.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vaxon::sim {

class VirtualDevice;
class VirtualFidoService;

class VirtualGattServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Normal, // Device Information and the ring service
        Recovery, // recovery service and the bootloader update service
        UpdateBootloader, // the update bootloader: its update service only
    };

    // The device side of the update service in UpdateBootloader mode: the
    // bootloader that takes the control and data writes.
    class UpdateServiceSide
    {
    public:
        virtual ~UpdateServiceSide() = default;
        // What the confirmation characteristic offers (notify, indicate or both).
        virtual QLowEnergyCharacteristic::PropertyTypes confirmationProperties() const = 0;
        // One accepted write without response on the control or data characteristic.
        virtual void updateServiceWritten(const QBluetoothUuid &characteristicUuid, const QByteArray &value) = 0;
    };

    // Faults on demand. Each stays in force until changed.
    struct Faults
    {
        bool unreachable = false; // a connection attempt never completes
        int connectErrors = 0; // the next n connection attempts fail with connectError
        QLowEnergyController::Error connectError = QLowEnergyController::UnknownError;
        bool stallServiceDiscovery = false; // service discovery never finishes
        bool stallDeviceInformationDetails = false; // details of the Device Information service never arrive
        bool missingRingService = false;
        bool missingDeviceInformation = false;
        bool missingRingCharacteristic = false;
        bool missingSerialNumber = false; // Device Information without 0x2A25
        bool missingNotificationDescriptor = false;
        bool ringCharacteristicWithoutNotify = false;
        bool silent = false; // requests are recorded but never answered
        int splitResponseInto = 0; // > 0: a response goes out in that many notifications
        bool topBitInFirstByte = false; // responses start with 0x80 instead of 0x00
        bool missingFidoService = false;
    };

    using RequestHandler = std::function<std::optional<QByteArray>(const QByteArray &payload)>;

    VirtualGattServer(const QBluetoothAddress &address, const QString &name, Mode mode = Mode::Normal,
        QObject *parent = nullptr);
    ~VirtualGattServer() override;

    // The server that answers for that address, or null.
    static VirtualGattServer *find(const QBluetoothAddress &address);

    // Gives a virtual device on the radio its GATT side (owned by the device):
    // the server follows the device's name and recovery mode, records what it
    // receives in the device's record (channel "gatt"), loses its link when
    // the host's adapter goes off and cannot be reached while it is off.
    static VirtualGattServer *attachTo(VirtualDevice *device);

    QBluetoothAddress address() const { return m_address; }
    QString name() const { return m_name; }
    // A device record a scanner would produce for this server.
    QBluetoothDeviceInfo deviceInfo() const;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    // Non-null: the device runs its update bootloader and the server offers
    // the update service only; null: back to the mode of the device's state.
    void setUpdateServiceSide(UpdateServiceSide *side);
    // Sends a value of the confirmation characteristic, once the central
    // switched on its notifications or indications.
    void sendUpdateConfirmation(const QByteArray &value);
    bool updateConfirmationsEnabled() const;
    Faults &faults() { return m_faults; }

    // Device Information strings.
    QByteArray softwareRevision = "6.1.0";
    QByteArray firmwareRevision = "1.2.3";
    QByteArray serialNumber = "VX0001";

    // The ATT MTU the server agrees to; a negative value means the central
    // learns none.
    int mtu = 247;
    // The longest attribute value one write or notification carries.
    int maxAttributeValue() const;

    // The FIDO service (0xFFFD), offered in normal mode. It needs an
    // encrypted link: without a bond its characteristics refuse every access.
    VirtualFidoService *fido() const { return m_fido; }
    // The bond of a server that is not attached to a virtual device.
    bool bonded = true;
    bool isBonded() const;

    // Answers a complete request payload of the ring service; no value means
    // no answer. Until the ring protocol is played here, the default answers
    // every request with cannedResponse.
    void setRequestHandler(RequestHandler handler) { m_requestHandler = std::move(handler); }
    QByteArray cannedResponse = QByteArray::fromHex("0800");
    // Raw answer of the recovery service to each write; empty means none.
    QByteArray recoveryReply;

    // --- record of what arrived ---
    QList<QByteArray> writes() const { return m_writes; } // every accepted GATT write, raw
    QList<QByteArray> rejectedWrites() const { return m_rejectedWrites; } // writes a real device refuses
    QList<QByteArray> frames() const { return m_frames; } // complete request payloads (ring service)
    QList<QByteArray> malformedFrames() const { return m_malformedFrames; }
    int connectionCount() const { return m_connectionCount; }
    bool isConnected() const { return m_connected; }
    bool notificationsEnabled() const;
    void clearRecord();

    // --- device-initiated events ---
    // The device ends the link (out of range, off the charger); the platform
    // reports it as RemoteHostClosedError.
    void dropLink();
    // Ends the link with that controller error; NoError ends it without one.
    void failLink(QLowEnergyController::Error error);
    // The platform reports a controller error while the link stays up (a
    // failed radio operation).
    void raiseControllerError(QLowEnergyController::Error error);
    // Sends raw bytes as one notification of the data characteristic.
    void sendNotification(const QByteArray &value);
    // Sends one answer of the ring service, framed and cut like the answers
    // of the request handler (for answers the device gives later).
    void sendAnswer(const QByteArray &response);

    // --- the central side calls these (through SimulatedGattCentral) ---
    // Decides one connection attempt; the error when it fails.
    std::optional<QLowEnergyController::Error> acceptConnection();
    bool isReachable() const; // false while unreachable or switched off
    void centralDisconnected();
    QList<QBluetoothUuid> serviceUuids() const;
    QList<platform::GattCharacteristic> characteristics(const QBluetoothUuid &serviceUuid) const;
    std::optional<QByteArray> read(
        const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid) const;
    void writeWithoutResponse(
        const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value);
    // A write the device confirms; false when it refuses it.
    bool writeWithResponse(
        const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value);
    // Sends notifications one per event-loop turn, or gapMs apart.
    void notifyLater(const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid,
        const QList<QByteArray> &pieces, int gapMs = 0);
    bool writeDescriptor(const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid,
        const QBluetoothUuid &descriptorUuid, const QByteArray &value);

    // GATT layout.
    static QBluetoothUuid ringServiceUuid();
    static QBluetoothUuid ringCharacteristicUuid();
    static QBluetoothUuid recoveryServiceUuid();
    static QBluetoothUuid recoveryCharacteristicUuid();
    static QBluetoothUuid updateServiceUuid();
    static QBluetoothUuid updateBaseAddressUuid();
    static QBluetoothUuid updateConfirmationUuid();
    static QBluetoothUuid updateRawDataUuid();

signals:
    // The device notified a characteristic.
    void notified(
        const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value);
    // The device ended the link; error is the platform's report of it.
    void linkLost(QLowEnergyController::Error error);
    // A controller error that does not end the link.
    void controllerError(QLowEnergyController::Error error);

private:
    QBluetoothUuid dataServiceUuid() const;
    QBluetoothUuid dataCharacteristicUuid() const;
    void receiveRingData(const QByteArray &value);
    void recordFrame(const QByteArray &payload);
    void answer(const QByteArray &payload);
    void queueNotifications(const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid,
        const QList<QByteArray> &pieces);

    QBluetoothAddress m_address;
    QString m_name;
    Mode m_mode;
    Faults m_faults;
    RequestHandler m_requestHandler;
    bool m_connected = false;
    int m_connectionCount = 0;
    QHash<QBluetoothUuid, bool> m_notifyEnabled; // by characteristic
    QByteArray m_receiveBuffer;
    QList<QByteArray> m_writes;
    QList<QByteArray> m_rejectedWrites;
    QList<QByteArray> m_frames;
    QList<QByteArray> m_malformedFrames;
    QPointer<VirtualDevice> m_device;
    VirtualFidoService *m_fido = nullptr;
    UpdateServiceSide *m_updateSide = nullptr;
    Mode m_modeBeforeUpdate = Mode::Normal;
};

} // namespace vaxon::sim
