#pragma once

// The byte link between the command layer of one device and the device:
// addresses, a service class, bytes and Error values; never Bluetooth types.

#include "address.h"
#include "bluetooth/vaxonserviceclass.h"
#include "error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProperty>

#include <functional>
#include <optional>

class IChannelObserver
{
public:
    virtual ~IChannelObserver() { }

    // The open attempt ended: no error means the link is ready for write.
    virtual void channel_opened(const std::optional<Error> &error) = 0;
    // One complete response payload arrived.
    virtual void channel_dataRead(const QByteArray &data) = 0;
    // The link has been torn down.
    virtual void channel_closed() = 0;
    virtual void channel_disconnected() = 0;
    // A failure while the link is open, or a refused open.
    virtual void channel_error(const Error &error) = 0;
    virtual void channel_softwareRevisionDiscovered(const QByteArray &revision) = 0;
    virtual void channel_firmwareRevisionDiscovered(const QByteArray &revision) = 0;
    virtual void channel_serialNumberDiscovered(const QByteArray &serialNumber) = 0;
    // The device must be paired with the operating system before the open can
    // go on; done must be called exactly once (an Error makes the open fail).
    virtual void channel_requestDevicePair(
        const vaxon::Address &address, std::function<void(const std::optional<Error> &)> done)
        = 0;
};

// A guarded reference to the one observer: the observing QObject, tracked by
// Qt's weak reference, and the conversion to its observer interface. It reads
// as empty as soon as the observing object is destroyed.
template <typename Interface> class ObserverReference
{
public:
    template <typename Observer> void set(Observer *observer)
    {
        m_object = observer;
        m_convert = [](QObject *object) -> Interface * { return static_cast<Observer *>(object); };
    }
    void clear()
    {
        m_object.clear();
        m_convert = nullptr;
    }
    Interface *get() const { return m_object && m_convert ? m_convert(m_object.data()) : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<QObject> m_object;
    Interface *(*m_convert)(QObject *) = nullptr;
};

class Channel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QByteArray softwareRevision READ softwareRevision BINDABLE bindableSoftwareRevision)
    Q_PROPERTY(QByteArray firmwareRevision READ firmwareRevision BINDABLE bindableFirmwareRevision)
    Q_PROPERTY(QByteArray serialNumber READ serialNumber BINDABLE bindableSerialNumber)
    Q_PROPERTY(QByteArray macAddress READ macAddress BINDABLE bindableMacAddress)
    Q_PROPERTY(vaxon::VaxonServiceClass serviceClass READ serviceClass BINDABLE bindableServiceClass)
    Q_PROPERTY(int mtu READ mtu BINDABLE bindableMtu)

public:
    explicit Channel(QObject *parent = nullptr);
    ~Channel() override;

    virtual void open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass) = 0;
    virtual void write(const QByteArray &data) = 0;
    virtual void close() = 0;

    QByteArray softwareRevision() const { return m_softwareRevision; }
    QByteArray firmwareRevision() const { return m_firmwareRevision; }
    QByteArray serialNumber() const { return m_serialNumber; }
    QByteArray macAddress() const { return m_macAddress; }
    vaxon::VaxonServiceClass serviceClass() const { return m_serviceClass; }
    int mtu() const { return m_mtu; }

    QBindable<QByteArray> bindableSoftwareRevision() { return &m_softwareRevision; }
    QBindable<QByteArray> bindableFirmwareRevision() { return &m_firmwareRevision; }
    QBindable<QByteArray> bindableSerialNumber() { return &m_serialNumber; }
    QBindable<QByteArray> bindableMacAddress() { return &m_macAddress; }
    QBindable<vaxon::VaxonServiceClass> bindableServiceClass() { return &m_serviceClass; }
    QBindable<int> bindableMtu() { return &m_mtu; }

    // The channel's one observer; the observer sets it when it attaches and
    // clears it when it detaches, the channel only reads it.
    ObserverReference<IChannelObserver> observer;

private:
    Q_OBJECT_BINDABLE_PROPERTY(Channel, QByteArray, m_softwareRevision)
    Q_OBJECT_BINDABLE_PROPERTY(Channel, QByteArray, m_firmwareRevision)
    Q_OBJECT_BINDABLE_PROPERTY(Channel, QByteArray, m_serialNumber)
    Q_OBJECT_BINDABLE_PROPERTY(Channel, QByteArray, m_macAddress)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(
        Channel, vaxon::VaxonServiceClass, m_serviceClass, vaxon::VaxonServiceClass::Vaxon)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(Channel, int, m_mtu, 0)
};
