#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class App;
class Channel;
class PairedDevicesModel;
class Scanner;
namespace vaxon {
class Ring;
}

// The registry of this installation's paired devices: at most two rings,
// one of them active. Rebuilds the list from the persistent store at start-up
// and remembers which device is active under "devicemanager.activeDeviceIndex".
class DeviceManager : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DeviceManager)
    QML_UNCREATABLE("DeviceManager is created by the application")
    Q_MOC_INCLUDE("ring.h")
    Q_MOC_INCLUDE("models/paireddevicesmodel.h")
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(bool canAddDevice READ canAddDevice NOTIFY deviceCountChanged)
    Q_PROPERTY(int activeDeviceIndex READ activeDeviceIndex WRITE setActiveDeviceIndex NOTIFY activeDeviceIndexChanged)
    Q_PROPERTY(vaxon::Ring *activeDevice READ activeDevice NOTIFY activeDeviceChanged)
    Q_PROPERTY(bool hasMultipleDevices READ hasMultipleDevices NOTIFY deviceCountChanged)
    Q_PROPERTY(PairedDevicesModel *pairedDevicesModel READ pairedDevicesModel CONSTANT)

public:
    static constexpr int MaxDevices = 2;
    static const QString ActiveDeviceIndexKey;

    DeviceManager(App &app, Scanner &scanner, Channel &channel, QObject *parent = nullptr);
    ~DeviceManager() override;

    int deviceCount() const { return int(m_devices.size()); }
    bool canAddDevice() const { return deviceCount() < MaxDevices; }
    int activeDeviceIndex() const { return m_activeIndex; }
    void setActiveDeviceIndex(int index);
    vaxon::Ring *activeDevice() const;
    bool hasMultipleDevices() const { return deviceCount() > 1; }
    PairedDevicesModel *pairedDevicesModel() const { return m_pairedDevicesModel; }

    Q_INVOKABLE vaxon::Ring *deviceAt(int index) const;
    Q_INVOKABLE vaxon::Ring *deviceBySerialNumber(const QString &serialNumber) const;
    Q_INVOKABLE int indexOfDevice(const QString &serialNumber) const;
    Q_INVOKABLE bool removeDevice(int index);
    Q_INVOKABLE bool removeDeviceBySerialNumber(const QString &serialNumber);

    // Loads slots 0 and 1 from the store, moving a lone slot-1 device to
    // slot 0, and restores the active index. Called once after construction.
    void initializeFromStorage();
    // Loads the single-device record of earlier versions when nothing is held.
    bool ensureLegacyDeviceLoaded();
    // The ring for a device being paired, owned by the manager; null when
    // two devices are already held.
    vaxon::Ring *addDevice();
    void saveActiveDeviceIndex();
    static QString storageScope(int slot);

signals:
    void deviceCountChanged();
    void activeDeviceIndexChanged();
    void activeDeviceChanged();
    void deviceAdded(int index);
    void deviceRemoved(int index);
    void deviceRemoved(const QString &serialNumber);

private:
    struct RingDeleter
    {
        void operator()(vaxon::Ring *ring) const;
    };
    using RingHandle = std::unique_ptr<vaxon::Ring, RingDeleter>;

    RingHandle makeRing(int deviceIndex);
    // Writes the ring's records under the scope of its current index.
    void writeRingRecords(vaxon::Ring &ring, bool withAddress);

    App &m_app;
    Scanner &m_scanner;
    Channel &m_channel;
    std::vector<RingHandle> m_devices;
    int m_activeIndex = 0;
    PairedDevicesModel *m_pairedDevicesModel = nullptr;
};
