#pragma once

#include "advertisement.h"
#include "bluetooth/platform/advertisementwatcher.h"
#include "bluetooth/platform/ospairing.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <mutex>
#include <optional>

namespace vaxon::sim {

class VirtualRadio;

// The device end of every link: a ring or a stick on the virtual radio. It
// holds the physical state and user actions that tests (and the try-it
// control surface) drive, derives its advertisement from that state the way
// the firmware does, answers operating-system pairing with the PIN it
// "shows", keeps fault switches and records everything it receives.
//
// Other sides attach without subclassing: a GATT server and a protocol
// responder are QObjects set with setGattServer()/setProtocolResponder();
// they read and change the state through the public API, react to
// stateChanged()/userAction(), record what reaches them with
// recordReceived() and use the named fault switches (setFault()).
//
// State is read from the radio's air thread, so every accessor locks.
class VirtualDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged)
    Q_PROPERTY(int batteryLevel READ batteryLevel WRITE setBatteryLevel NOTIFY stateChanged)
    Q_PROPERTY(bool onCharger READ onCharger WRITE setOnCharger NOTIFY stateChanged)
    Q_PROPERTY(bool setUp READ isSetUp WRITE setSetUp NOTIFY stateChanged)
    Q_PROPERTY(bool fingerOnSensor READ fingerOnSensor WRITE setFingerOnSensor NOTIFY stateChanged)
    Q_PROPERTY(bool advertising READ isAdvertising WRITE setAdvertising NOTIFY stateChanged)
    Q_PROPERTY(int rssi READ rssi WRITE setRssi NOTIFY stateChanged)
    Q_PROPERTY(bool bonded READ isBonded WRITE setBonded NOTIFY stateChanged)
    Q_PROPERTY(bool poweredOn READ isPoweredOn WRITE setPoweredOn NOTIFY stateChanged)
    Q_PROPERTY(int eventBits READ eventBits WRITE setEventBits NOTIFY stateChanged)
    Q_PROPERTY(QString light READ light NOTIFY stateChanged)

public:
    enum class Model { Ring, Stick };
    Q_ENUM(Model)
    // Byte layout of the manufacturer data: the current 7-byte one or the
    // old 2-byte one of early firmware.
    enum class Layout { Current, Old };
    Q_ENUM(Layout)
    enum class Action { Tap, DoubleTap, SensorTouch };
    Q_ENUM(Action)
    // How the device reacts to an operating-system pairing attempt.
    enum class PairingBehaviour { Normal, Refuse, Hang };
    Q_ENUM(PairingBehaviour)

    struct Received
    {
        QString channel;
        QByteArray bytes;
        QDateTime at;
    };

    struct FirmwareVersion
    {
        int major = 1;
        int minor = 2;
        int patch = 3;
    };

    VirtualDevice(Model model, const QString &name, quint64 address, QObject *parent = nullptr);
    ~VirtualDevice() override;

    // Identity
    Model model() const { return m_model; }
    QString name() const;
    void setName(const QString &name);
    quint64 address() const { return m_address; }
    QBluetoothAddress bluetoothAddress() const { return QBluetoothAddress(m_address); }

    // Physical state and user actions
    int batteryLevel() const;
    void setBatteryLevel(int percent);
    bool onCharger() const;
    void setOnCharger(bool on);
    bool isSetUp() const;
    void setSetUp(bool setUp);
    // A factory reset, as the device's own reset does it: it forgets its
    // set-up and its bond and restarts out of every mode. The sides attached
    // to it hear factoryResetDone() and forget theirs (fingerprints of an
    // unfinished enrolment, logs, an open link).
    Q_INVOKABLE void factoryReset();
    bool fingerOnSensor() const;
    void setFingerOnSensor(bool on);
    // A tap with the finger on the sensor of a set-up device authenticates
    // the wearer; a double tap puts it into pairing mode. A device that is
    // not set up enters set-up mode on a tap while on battery or on a double
    // tap while on its charger.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void doubleTap();
    // The finger touches the sensor once: during enrolment the device takes
    // one fingerprint image.
    Q_INVOKABLE void touchSensor();
    // Set-up mode of a device that is not set up (it advertises type 1);
    // ends when the device is set up.
    bool inSetupMode() const;
    void setSetupMode(bool on);
    // The light the device shows, as a user would describe it, in the words
    // of the app's pages: "pulsing blue" while a set-up device waits for a
    // host, "solid white" in pairing mode (waiting for the finger), "blinks
    // green twice" when the finger matched.
    QString light() const;
    // The serial number in Device Information and in the device's own
    // information answer: "R" for a ring, "K" for a stick, then 8 digits.
    QString serialNumber() const;
    bool isAuthenticated() const;
    void setAuthenticated(bool authenticated);
    // Pairing mode (after a double tap of a set-up device) ends once a host
    // has bonded with it, or after the mode's time-out, as on the real ring.
    bool inPairingMode() const;
    void setPairingMode(bool on);
    QTimer &pairingModeTimer() { return m_pairingModeTimer; }
    QTimer &greenBlinkTimer() { return m_greenBlinkTimer; }
    static constexpr int PairingModeTimeoutMs = 120000;
    bool inErrorState() const;
    void setErrorState(bool on);
    bool inSecureElementUpdate() const;
    void setSecureElementUpdate(bool on);
    // Recovery mode: the device runs its boot loader, advertises as
    // "xj3-recovery" with the recovery service and no manufacturer data.
    bool inRecoveryMode() const;
    void setRecoveryMode(bool on);
    // Boot loaders that send company data in recovery mode: the old layout
    // with the recovery mark 0xFE as state byte.
    bool recoveryAdvertisesData() const;
    void setRecoveryAdvertisesData(bool on);

    // The events the firmware announces in byte 0 of its advertisement:
    // bit 0 shutting down, bit 1 battery low, bit 2 bad charging current.
    int eventBits() const;
    void setEventBits(int bits);

    // Power: a device switched off neither advertises nor keeps or accepts a
    // link. Counts how often it was switched off.
    bool isPoweredOn() const;
    void setPoweredOn(bool on);
    int powerOffCount() const;

    // Advertising
    bool isAdvertising() const;
    void setAdvertising(bool on); // off: silence on the air
    int rssi() const;
    void setRssi(int dBm);
    Layout layout() const;
    void setLayout(Layout layout);
    quint16 companyId() const;
    void setCompanyId(quint16 companyId); // another maker's id for negative tests
    FirmwareVersion firmwareVersion() const;
    void setFirmwareVersion(FirmwareVersion version);
    int bootloaderVersion() const; // three decimal digits, e.g. 123
    void setBootloaderVersion(int version);
    quint8 seAppletVersion() const; // BCD, 0x29 = 2.9
    void setSeAppletVersion(quint8 bcd);
    // The state byte as the firmware derives it; an override pins it.
    Advertisement::Type advertisedType() const;
    void setAdvertisedTypeOverride(std::optional<Advertisement::Type> type);
    // Manufacturer data built from the state, or the override (malformed or
    // oversized data on demand).
    QByteArray manufacturerData() const;
    void setManufacturerDataOverride(std::optional<QByteArray> data);
    // Further manufacturer-data entries sent after the device's own one.
    void setExtraManufacturerEntries(const QList<platform::ManufacturerDataEntry> &entries);
    QList<QBluetoothUuid> advertisedServices() const;
    void setAdvertisedServicesOverride(std::optional<QList<QBluetoothUuid>> services);
    // One advertisement as the radio puts it on the air; nothing while
    // silent or in recovery without a name.
    std::optional<platform::ReceivedAdvertisement> airAdvertisement() const;

    // Operating-system pairing side
    QString pin() const; // the six digits the device shows
    void setPin(const QString &pin);
    platform::DevicePairingKinds pairingKind() const;
    void setPairingKind(platform::DevicePairingKinds kind);
    bool isBonded() const;
    void setBonded(bool bonded);
    PairingBehaviour pairingBehaviour() const;
    void setPairingBehaviour(PairingBehaviour behaviour);
    int pairingAttempts() const;

    // Attachments of the other sides
    void setGattServer(QObject *server);
    QObject *gattServer() const { return m_gattServer.data(); }
    template<typename T> T *gattServerAs() const { return qobject_cast<T *>(m_gattServer.data()); }
    void setProtocolResponder(QObject *responder);
    QObject *protocolResponder() const { return m_protocolResponder.data(); }
    template<typename T> T *protocolResponderAs() const { return qobject_cast<T *>(m_protocolResponder.data()); }

    // Named fault switches for every side ("silent", "gatt.drop", ...).
    void setFault(const QString &fault, bool on = true);
    bool hasFault(const QString &fault) const;
    QSet<QString> faults() const;

    // Record of everything received, per channel ("pairing", "gatt", ...).
    void recordReceived(const QString &channel, const QByteArray &bytes);
    QList<Received> received(const QString &channel = QString()) const;
    void clearReceived();

    VirtualRadio *radio() const;

signals:
    void stateChanged();
    void userAction(vaxon::sim::VirtualDevice::Action action);
    void bondChanged(bool bonded);
    void faultChanged(const QString &fault, bool on);
    void factoryResetDone();

protected:
    // Called with the lock held; subclasses may refine the advertised state.
    virtual Advertisement::Type typeFromState() const;

    // A std::mutex rather than a QMutex: ThreadSanitizer sees its hand-offs
    // even when the GUI and air threads contend for it.
    mutable std::mutex m_mutex;

private:
    friend class SimulatedOsPairing;
    void changeState(const std::function<void()> &change);
    void countPairingAttempt();
    // Runs the pairing-mode time-out while the mode lasts (from any thread).
    void followPairingMode();
    // The two green blinks of a matched fingerprint, shown for a moment.
    void blinkGreen();

    const Model m_model;
    const quint64 m_address;
    QString m_name;
    QString m_normalName;
    int m_batteryLevel = 85;
    bool m_onCharger = false;
    bool m_setUp = true;
    bool m_fingerOnSensor = false;
    bool m_authenticated = false;
    bool m_pairingMode = false;
    bool m_setupMode = false;
    bool m_errorState = false;
    bool m_seUpdate = false;
    bool m_recoveryMode = false;
    bool m_recoveryData = false;
    bool m_advertising = true;
    bool m_poweredOn = true;
    int m_powerOffCount = 0;
    int m_eventBits = 0;
    int m_rssi = -50;
    Layout m_layout = Layout::Current;
    quint16 m_companyId = Advertisement::kCompanyId;
    FirmwareVersion m_firmware;
    int m_bootloaderVersion = 123;
    quint8 m_seApplet = 0x29;
    std::optional<Advertisement::Type> m_typeOverride;
    std::optional<QByteArray> m_dataOverride;
    QList<platform::ManufacturerDataEntry> m_extraEntries;
    std::optional<QList<QBluetoothUuid>> m_servicesOverride;
    QString m_pin;
    platform::DevicePairingKinds m_pairingKind = platform::DevicePairingKinds::ProvidePin;
    bool m_bonded = false;
    PairingBehaviour m_pairingBehaviour = PairingBehaviour::Normal;
    int m_pairingAttempts = 0;
    QSet<QString> m_faults;
    QList<Received> m_received;
    QPointer<QObject> m_gattServer;
    QPointer<QObject> m_protocolResponder;
    bool m_greenBlink = false;
    QTimer m_pairingModeTimer;
    QTimer m_greenBlinkTimer;
};

// A ring, named like "XJ3-0001".
class VirtualRing : public VirtualDevice
{
    Q_OBJECT
public:
    VirtualRing(const QString &name, quint64 address, QObject *parent = nullptr)
        : VirtualDevice(Model::Ring, name, address, parent) {}
};

// The fingerprint stick, named like "QLN-0001".
class VirtualStick : public VirtualDevice
{
    Q_OBJECT
public:
    VirtualStick(const QString &name, quint64 address, QObject *parent = nullptr)
        : VirtualDevice(Model::Stick, name, address, parent) {}
};

// A ring that starts in recovery mode (its boot loader waits for firmware).
class VirtualRecoveryRing : public VirtualRing
{
    Q_OBJECT
public:
    explicit VirtualRecoveryRing(quint64 address, const QString &normalName = QStringLiteral("XJ3-0000"),
                                 QObject *parent = nullptr);
};

} // namespace vaxon::sim
