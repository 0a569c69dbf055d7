#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QProperty>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <map>

class DeviceManager;
namespace vaxon {
class Ring;
}

// The devices of the DeviceManager as a list for the pages. It holds no data
// of its own: every row is read live from the ring at that position.
class PairedDevicesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PairedDevicesModel)
    QML_UNCREATABLE("PairedDevicesModel is created by DeviceManager")
    Q_MOC_INCLUDE("ring.h")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int activeIndex READ activeIndex WRITE setActiveIndex NOTIFY activeIndexChanged)

public:
    enum Roles {
        DeviceIndexRole = Qt::UserRole + 1,
        SerialNumberRole,
        DeviceNameRole,
        BatteryLevelRole,
        BatteryStateRole,
        IsActiveRole,
        IsPairedRole,
        XjVersionRole,
        FirmwareVersionRole,
        LastSyncRole,
    };
    Q_ENUM(Roles)

    PairedDevicesModel(DeviceManager *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    int activeIndex() const;
    void setActiveIndex(int index);

    Q_INVOKABLE vaxon::Ring *get(int index) const;
    Q_INVOKABLE int indexOfSerial(const QString &serialNumber) const;

    // Rebuilds the rows from the manager (after it loaded its devices).
    void reload();
    // Stops following a ring that left the manager.
    void unsubscribe(vaxon::Ring *ring);

signals:
    void countChanged();
    void activeIndexChanged();

private slots:
    void onDeviceAdded(int index);
    void onDeviceRemoved(int index);
    void onActiveDeviceChanged();
    void onDeviceDataChanged();

private:
    void subscribe(vaxon::Ring *ring);

    DeviceManager *m_source;
    QSet<const vaxon::Ring *> m_subscribed;
    // A battery's state also changes with no save to ask for (a quiet ring
    // decays to "DISCONNECTED"): its row follows each change.
    std::map<const vaxon::Ring *, QPropertyNotifier> m_stateNotifiers;
};
