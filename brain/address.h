#pragma once

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QMetaType>
#include <QString>

namespace vaxon {

// The identity of an advertising device: the name it advertised and the
// platform's record of it. Discovery filters, channel opening and pairing all
// take this value.
class Address
{
public:
    Address() = default;
    Address(QString name, QBluetoothDeviceInfo deviceInfo);

    bool operator==(const Address &other) const;
    bool operator!=(const Address &other) const { return !(*this == other); }
    bool operator<(const Address &other) const;

    const QString &name() const { return m_name; }
    const QBluetoothDeviceInfo &deviceInfo() const { return m_deviceInfo; }

    // The Bluetooth address as text, in the platform's colon-separated form.
    QString address() const;
    // The name without its model prefix ("Vaxon-", "XJ3-", "QLN-").
    QString displayName() const;
    bool isEmpty() const { return m_name.isEmpty(); }
    // Whether both values denote the same advertiser: by Bluetooth address
    // when both carry one, otherwise by name.
    bool isSameAddress(const Address &other) const;

    QString m_name;
    QBluetoothDeviceInfo m_deviceInfo;
};

} // namespace vaxon

Q_DECLARE_METATYPE(vaxon::Address)
