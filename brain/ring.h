#pragma once

#include "address.h"
#include "battery.h"
#include "device/device.h"
#include "ringbluetooth.h"
#include "semanticversion.h"

#include <QByteArray>
#include <QDateTime>
#include <QProperty>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json_fwd.hpp>

class App;
class Channel;
class Scanner;
struct _deviceInfo_ResponseData;
typedef struct _deviceInfo_ResponseData deviceInfo_ResponseData;

namespace vaxon {

// The model of one paired (or about to be paired) ring or stick: its
// identity, versions, chosen finger, battery and MAC address, its pairing
// state and its persisted record. One exists per device slot; the slot index
// decides where the record is stored.
class Ring : public Device
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Ring)
    QML_UNCREATABLE("")
    Q_PROPERTY(vaxon::Battery *battery READ battery CONSTANT)
    Q_PROPERTY(vaxon::Bluetooth *bluetooth READ bluetooth CONSTANT)
    Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(QByteArray firmwareRevision READ firmwareRevision NOTIFY firmwareRevisionChanged)
    Q_PROPERTY(QString softwareRevision READ softwareRevision NOTIFY softwareRevisionChanged)
    Q_PROPERTY(QString pairingTs READ pairingTs NOTIFY pairingTsChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(HandId hand READ hand WRITE setHand NOTIFY handChanged)
    Q_PROPERTY(FingerId finger READ finger WRITE setFinger NOTIFY handChanged)
    Q_PROPERTY(int xjVersion READ xjVersion WRITE setXjVersion BINDABLE bindableXjVersion)
    Q_PROPERTY(bool isPaired READ isPaired NOTIFY isPairedChanged)
    Q_PROPERTY(QString fidoRevision READ fidoRevision BINDABLE bindableFidoRevision)
    Q_PROPERTY(QString hardwareRevision READ hardwareRevision BINDABLE bindableHardwareRevision)
    Q_PROPERTY(vaxon::Address bondAddress READ bondAddress BINDABLE bindableBondAddress)
    Q_PROPERTY(QDateTime lastBondConnectionAt READ lastBondConnectionAt BINDABLE bindableLastBondConnectionAt)
    Q_PROPERTY(QString bootloaderVersion READ bootloaderVersion BINDABLE bindableBootloaderVersion)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion BINDABLE bindableFirmwareVersion)
    Q_PROPERTY(QString fidoVersion READ fidoVersion BINDABLE bindableFidoVersion)
    Q_PROPERTY(int deviceIndex READ deviceIndex NOTIFY deviceIndexChanged)

public:
    enum HandId : int {
        UnselectedHand = 0,
        LeftHand = 1,
        RightHand = 2,
    };
    Q_ENUM(HandId)

    enum FingerId : int {
        UnselectedFinger = 0,
        LittleFinger = 1,
        RingFinger = 2,
        MidldeFinger = 3,
        IndexFinger = 4,
        ThumbFinger = 5,
    };
    Q_ENUM(FingerId)

    // Name of the single-shot timer that coalesces save requests.
    static const QString PropertySyncTimerName;

    Ring(App &app, Scanner &scanner, Channel &channel, int deviceIndex = 0);
    ~Ring() override;

    // Whether anything is paired at all, from the stored keys of slots 0 and
    // 1; clears the slot-0 keys when nothing is.
    static bool intializeStoreAndCheckIfPaired();
    // "ring" for slot 0, "ring.<n>" otherwise.
    static QString storageScope(int deviceIndex);
    QString storageScope() const { return storageScope(m_deviceIndex); }

    Battery *battery() { return &m_battery; }
    const Battery *battery() const { return &m_battery; }
    Bluetooth *bluetooth() { return &m_bluetooth; }
    const Bluetooth *bluetooth() const { return &m_bluetooth; }
    // "UNPAIRED" while no serial number is known.
    QString serialNumber() const;
    QByteArray firmwareRevision() const { return m_firmwareRevision; }
    QString softwareRevision() const { return m_softwareRevision; }
    QString pairingTs() const { return m_pairingTs; }
    QString name() const { return m_name; }
    HandId hand() const { return m_hand; }
    FingerId finger() const { return m_finger; }
    int xjVersion() const { return m_xjVersion.value(); }
    QBindable<int> bindableXjVersion() { return &m_xjVersion; }
    bool isPaired() const { return m_paired; }
    QString fidoRevision() const { return m_fidoRevision.value(); }
    QBindable<QString> bindableFidoRevision() { return &m_fidoRevision; }
    QString hardwareRevision() const { return m_hardwareRevision.value(); }
    QBindable<QString> bindableHardwareRevision() { return &m_hardwareRevision; }
    Address bondAddress() const { return m_bondAddress.value(); }
    QBindable<Address> bindableBondAddress() { return &m_bondAddress; }
    QDateTime lastBondConnectionAt() const { return m_lastBondConnectionAt.value(); }
    QBindable<QDateTime> bindableLastBondConnectionAt() { return &m_lastBondConnectionAt; }
    QString bootloaderVersion() const { return m_bootloaderVersion.value(); }
    QBindable<QString> bindableBootloaderVersion() { return &m_bootloaderVersion; }
    QString firmwareVersion() const { return m_firmwareVersion.value(); }
    QBindable<QString> bindableFirmwareVersion() { return &m_firmwareVersion; }
    QString fidoVersion() const { return m_fidoVersion.value(); }
    QBindable<QString> bindableFidoVersion() { return &m_fidoVersion; }
    int deviceIndex() const { return m_deviceIndex; }
    // The ring's protocol version, from the software revision it reports.
    const SemanticVersion &apiVersion() const { return m_apiVersion; }

    void setHand(HandId hand);
    void setFinger(FingerId finger);
    void setXjVersion(int version);
    void setName(const QString &name);
    void setPairingTs(const QString &timestamp);
    void setFirmwareRevision(const QByteArray &revision);
    void setBootloaderVersion(const QString &version);
    void setFirmwareVersion(const QString &version);
    void setFidoVersion(const QString &version);
    void setBondAddress(const Address &address);
    void setDeviceIndex(int deviceIndex);
    // Takes hardware and FIDO revision, MAC address and bootloader version
    // from the ring's device-information answer; saves nothing.
    void updateFromDeviceInfo(const deviceInfo_ResponseData &info);

    // Schedules one save for the next event-loop pass.
    void saveState();
    // Marks the ring paired (a pairing finished) and saves at once.
    void savePairedState();
    // Marks the ring paired after its record was loaded; saves nothing.
    void setPairedFromStorage();
    void clearPairedData();
    void clearTransientData();
    void clearUnpairedData() override;

    void armKnownSetupSeedForNextUnifiedUpdate(bool armed);
    bool consumeKnownSetupSeedForNextUnifiedUpdate();

    // The record writer and reader used by the store's CBOR save and load.
    void do_to_json(nlohmann::json &json) const;
    void do_from_json(const nlohmann::json &json);

    Q_INVOKABLE QString handName(vaxon::Ring::HandId hand) const;
    Q_INVOKABLE QString fingerName(vaxon::Ring::FingerId finger) const;
    Q_INVOKABLE QString handNameForFts(vaxon::Ring::HandId hand) const;
    Q_INVOKABLE QString fingerNameFts(vaxon::Ring::FingerId finger) const;
    Q_INVOKABLE QString scanFingerName() const;
    Q_INVOKABLE QString scanFingerNameForFts() const;

signals:
    void serialNumberChanged(const QString &serialNumber);
    void firmwareRevisionChanged(const QByteArray &firmwareRevision);
    void softwareRevisionChanged(const QString &softwareRevision);
    void pairingTsChanged(const QString &pairingTs);
    void nameChanged(const QString &name);
    void handChanged();
    void isPairedChanged();
    void deviceIndexChanged();

public slots:
    // Forgets this ring: deletes its stored keys and clears its data.
    void unpairThisRing();

private slots:
    void _p_saveStateImpl();

private:
    void registerStorageKeys();
    void onSerialNumberRead(const QByteArray &bytes);
    void onFirmwareRevisionRead(const QByteArray &bytes);
    void prefetchFirmwareMeta(const QByteArray &revision);
    void onConnectionChanged();
    void logRecord() const;

    App &m_app;
    int m_deviceIndex;
    Battery m_battery;
    Bluetooth m_bluetooth;
    SemanticVersion m_apiVersion;
    bool m_paired = false;
    bool m_knownSetupSeedArmed = false;
    QTimer m_propertySyncTimer;

    QString m_serialNumber;
    QByteArray m_firmwareRevision;
    QString m_softwareRevision;
    QString m_pairingTs;
    QString m_name;
    HandId m_hand = UnselectedHand;
    FingerId m_finger = UnselectedFinger;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(Ring, int, m_xjVersion, 3)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QString, m_fidoRevision)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QString, m_hardwareRevision)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, Address, m_bondAddress)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QDateTime, m_lastBondConnectionAt)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QString, m_bootloaderVersion)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QString, m_firmwareVersion)
    Q_OBJECT_BINDABLE_PROPERTY(Ring, QString, m_fidoVersion)
};

// The store's CBOR save and load reach the record through these.
void to_json(nlohmann::json &json, const Ring &ring);
void from_json(const nlohmann::json &json, Ring &ring);

} // namespace vaxon
