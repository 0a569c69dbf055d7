/*
 * Declares the implementation object behind vaxon::Device, which observes both its scanner and its
 * codec. Its public operations and observer callbacks all read and change the same power and
 * connection states. A static owner pointer links the instances that share one channel.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "bluetooth/scanner.h"
#include "codec.h"
#include "connection.h"
#include "device/device.h"
#include "singleshot.h"

// The work behind vaxon::Device: its power and connection state machines over
// the shared scanner and its own codec on the shared channel.
class DeviceImpl : public QObject, public ICodecObserver, public IScannerObserver
{
    Q_OBJECT
    Q_PROPERTY(int mtu READ mtu BINDABLE bindableMtu)

public:
    DeviceImpl(vaxon::Device *device, Scanner *scanner, Channel *channel);
    ~DeviceImpl() override;

    void powerOn();
    void powerOff();
    void connect(const Advertisement &advertisement, vaxon::VaxonServiceClass serviceClass);
    void disconnect(int reconnectInterval);
    void execute(const Command &command);

    vaxon::Device::PowerState powerState() const { return m_powerState; }
    Connection connection() const { return m_connection; }
    int mtu() const { return m_codec.mtu(); }
    // The mtu property uses the codec's own bindable, so bindings to it follow the codec.
    QBindable<int> bindableMtu() { return m_codec.bindableMtu(); }
    Scanner *scanner() const { return m_scanner; }

    // Public hooks for the codec's revision and serial-number reports; an unset hook drops the
    // value.
    vaxon::Device::RevisionCallback m_softwareRevisionCallback;
    vaxon::Device::RevisionCallback m_firmwareRevisionCallback;
    vaxon::Device::RevisionCallback m_serialNumberCallback;

    // ICodecObserver
    void codec_opened(const std::optional<Error> &error) override;
    void codec_response(const Response &response) override;
    void codec_closed() override;
    void codec_error(const Error &error) override;
    void codec_softwareRevisionDiscovered(const QByteArray &value) override;
    void codec_firmwareRevisionDiscovered(const QByteArray &value) override;
    void codec_serialNumberDiscovered(const QByteArray &value) override;
    void codec_requestDevicePair(const vaxon::Address &address,
                                 std::function<void(const std::optional<Error> &)> done) override;

    // IScannerObserver
    void scanner_ensured(bool ok) override;
    void scanner_discovered(const Advertisement &advertisement) override;
    void scanner_discoverCanceled() override;

    // The codec, for tests that shorten its clock.
    Codec &codec() { return m_codec; }

private:
    void setPowerState(vaxon::Device::PowerState state);
    void setConnectionState(ConnectionTypes::State state);
    void reclaim();
    void handleAdvertisement(const Advertisement &advertisement);
    void cancelDiscoveryWhilePoweringOff();
    void reportRefusedExecute(const QString &text);

    vaxon::Device *m_device;
    // Kept from the last connect.
    vaxon::VaxonServiceClass m_serviceClass = vaxon::VaxonServiceClass::Vaxon;
    vaxon::Device::PowerState m_powerState = vaxon::Device::Off;
    Connection m_connection;
    Scanner *m_scanner;
    Codec m_codec;
    // Delayed callbacks that capture this; the destructor cancels them.
    SingleShot m_singleShot;
    // Milliseconds between a close and restarted discovery. disconnect sets it, and powerOff
    // passes 300.
    int m_reconnectInterval = 300;
    // True from powerOn until the scanner answers ensure or powerOff runs. Answers that arrive
    // while it is false are ignored.
    bool m_ensurePending = false;
    // Counts connection attempts; a power-off abandons the current one, and
    // the OS pairing of an abandoned attempt no longer acts on the link.
    quint64 m_connectAttempt = 0;
    // Injects a cached advertisement one second after a successful ensure, unless a real one was
    // handled first.
    QTimer m_cachedDiscoveryTimer;

    // Shared by all instances: the one whose codec open is outstanding.
    static QPointer<DeviceImpl> s_ownerInstance;
};
