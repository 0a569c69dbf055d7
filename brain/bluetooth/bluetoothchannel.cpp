/*
 * Forwards each Channel call to a BluetoothChannelImpl that it creates with itself as owner.
 */
#include "bluetooth/bluetoothchannel.h"

#include "bluetooth/bluetoothchannelimpl.h"

BluetoothChannel::BluetoothChannel()
    : m_impl(new BluetoothChannelImpl(this))
{
}

BluetoothChannel::~BluetoothChannel()
{
    // Deleted here, while this owner is still whole, so the impl's destructor can clear its
    // bindings on it.
    delete m_impl;
}

void BluetoothChannel::open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass)
{
    m_impl->open(std::move(address), serviceClass);
}

void BluetoothChannel::write(const QByteArray &data)
{
    m_impl->write(data);
}

void BluetoothChannel::close()
{
    m_impl->close();
}
