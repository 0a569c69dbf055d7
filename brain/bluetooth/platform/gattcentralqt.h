#pragma once

// GATT central on Qt Bluetooth (BlueZ on Linux).

#include "bluetooth/platform/gattcentral.h"

#include <QPointer>

namespace vaxon::platform {

class GattServiceQt : public GattService
{
    Q_OBJECT
public:
    // Takes ownership of service.
    GattServiceQt(QLowEnergyService *service, QObject *parent);

    QBluetoothUuid serviceUuid() const override;
    QLowEnergyService::ServiceState state() const override;
    void discoverDetails() override;
    QList<GattCharacteristic> characteristics() const override;
    void readCharacteristic(const GattCharacteristic &characteristic) override;
    void writeCharacteristic(const GattCharacteristic &characteristic, const QByteArray &value,
        WriteMode mode = WriteMode::WithoutResponse) override;
    void writeDescriptor(const GattDescriptor &descriptor, const QByteArray &value) override;

    static GattCharacteristic fromQt(const QLowEnergyCharacteristic &characteristic);
    static GattDescriptor fromQt(const QLowEnergyDescriptor &descriptor);

private:
    void onServiceError(QLowEnergyService::ServiceError error);

    QLowEnergyService *m_service;
    // Writes with response in the order Qt confirms them: Qt's error signal
    // names no characteristic, so a failure belongs to the oldest one.
    QList<std::pair<GattCharacteristic, QByteArray>> m_confirmedWrites;
};

class GattCentralQt : public GattCentral
{
    Q_OBJECT
public:
    GattCentralQt(const QBluetoothDeviceInfo &device, QObject *parent);

    void setRemoteAddressType(QLowEnergyController::RemoteAddressType type) override;
    void connectToDevice() override;
    void discoverServices() override;
    GattService *createServiceObject(const QBluetoothUuid &serviceUuid, QObject *parent) override;
    void disconnectFromDevice() override;
    int mtu() const override;
    QString remoteName() const override;
    QString errorString() const override;
    QLowEnergyController::ControllerState state() const override;

private:
    QLowEnergyController *m_controller;
};

} // namespace vaxon::platform
