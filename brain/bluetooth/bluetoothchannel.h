#pragma once

// The link to a ring over Bluetooth Low Energy in the GATT central role. A
// thin facade: all state lives in BluetoothChannelImpl.

#include "bluetooth/channel.h"

class BluetoothChannelImpl;

class BluetoothChannel : public Channel
{
    Q_OBJECT
public:
    BluetoothChannel();
    ~BluetoothChannel() override;

    void open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass) override;
    void write(const QByteArray &data) override;
    void close() override;

private:
    BluetoothChannelImpl *m_impl;
};
