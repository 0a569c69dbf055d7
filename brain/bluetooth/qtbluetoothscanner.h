#pragma once

#include "bluetooth/basebluetoothscannerimpl.h"

#include <QTimer>

// Scanner back end on Qt's discovery agent, for platforms where Qt Bluetooth
// scans for Low Energy devices itself.
class QtBluetoothScanner : public BaseBluetoothScannerImpl
{
    Q_OBJECT

public:
    explicit QtBluetoothScanner(Scanner *owner);
    ~QtBluetoothScanner() override;

    bool isBluetoothAuthorized() override { return true; }
    void ensure() override;
    void discover(std::optional<vaxon::Address> address) override;
    void discoverCancel() override;

protected:
    void onDiscoveryDiscovered(const QBluetoothDeviceInfo &info) override;
    void onDiscoveryCanceled() override;
    void onDiscoveryFinished() override;
    void onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error error) override;

private slots:
    void onDiscoveryUpdated(const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields updatedFields);

private:
    QTimer m_ensureTimer;
};
