/*
 * Drives one vaxon::Device through power and connection states by reacting to callbacks from a
 * scanner and a codec, which it may share with other instances. Power-on asks the scanner to get
 * ready, then keeps discovering until an advertisement is passed up. Connect may start OS pairing,
 * and opens the codec. The codec's open and close answers then move the connection state and
 * restart discovery. Because the scanner and channel are shared, reclaim re-registers this
 * instance before it acts, and a static owner pointer reroutes an open answer that reaches the
 * wrong instance.
 */
#include "device/deviceimpl.h"

#include <QBluetoothLocalDevice>

#include <memory>
#include <QUntypedBindable>
#include <QMetaProperty>

#include "advertisementcache.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"
#include "logging.h"
#include "tracecontext.h"

using vaxon::Device;

// The instance whose codec open is outstanding. It is set in connect just before the open, and
// cleared once its answer arrives, on power-off, or on destruction.
QPointer<DeviceImpl> DeviceImpl::s_ownerInstance;

namespace {

// How long, in milliseconds, to wait after a successful ensure before a cached advertisement is
// injected. A real advertisement handled in that time stops the timer first.
constexpr int kCachedDiscoveryDelayMs = 1000;

// Reads a property of the device model by name through its bindable; an owner
// without the property yields the default.
template<typename T>
T readOwnerProperty(QObject *owner, const char *name, T fallback)
{
    const int index = owner->metaObject()->indexOfProperty(name);
    if (index < 0)
        return fallback;
    // The value comes from the property's read accessor. A read that yields an invalid variant
    // also gives the fallback.
    const QVariant value = owner->metaObject()->property(index).read(owner);
    return value.isValid() ? value.value<T>() : fallback;
}

// Writes a property of the device model by name. An owner without that property is left unchanged.
void writeOwnerProperty(QObject *owner, const char *name, const QVariant &value)
{
    const int index = owner->metaObject()->indexOfProperty(name);
    if (index < 0)
        return;
    const QMetaProperty property = owner->metaObject()->property(index);
    // Installing an empty binding first removes any binding the property has. Without this, the
    // written value could be recomputed from the binding's inputs.
    if (property.isBindable()) {
        QUntypedBindable bindable = property.bindable(owner);
        bindable.setBinding(QUntypedPropertyBinding());
    }
    property.write(owner, value);
}

} // namespace

DeviceImpl::DeviceImpl(vaxon::Device *device, Scanner *scanner, Channel *channel)
    : m_device(device)
    , m_scanner(scanner)
{
    VAXON_TRACE_SCOPE();
    // Single-shot, so at most one cached advertisement is injected for each start of the timer.
    m_cachedDiscoveryTimer.setSingleShot(true);
    m_cachedDiscoveryTimer.setInterval(kCachedDiscoveryDelayMs);
    QObject::connect(&m_cachedDiscoveryTimer, &QTimer::timeout, this, [this] {
        // The cache may be absent or empty, and then nothing happens. A taken advertisement goes
        // through handleAdvertisement, so it passes the same power and connection checks as a
        // scanned one.
        auto *cache = AdvertisementCache::instance();
        if (!cache)
            return;
        if (auto cached = cache->takeCachedAdvertisement()) {
            SPDLOG_INFO("Inject cached discovery");
            handleAdvertisement(*cached);
        }
    });
    // The codec is given its channel, and this instance becomes the observer of both the scanner
    // and the codec.
    m_codec.setChannel(channel);
    m_scanner->setScannerObserver(this);
    m_codec.setCodecObserver(this);
}

DeviceImpl::~DeviceImpl()
{
    // Pending SingleShot and timer callbacks capture this, so they are dropped before the members
    // are destroyed.
    m_singleShot.cancelAll();
    m_cachedDiscoveryTimer.stop();
    if (s_ownerInstance.data() == this)
        s_ownerInstance.clear();
}

// Makes this instance the observer of the scanner and the codec again, and passes the codec its
// own channel once more, redoing the constructor's setup. Another instance sharing the scanner or
// channel may have replaced these registrations since.
void DeviceImpl::reclaim()
{
    m_scanner->setScannerObserver(this);
    m_codec.setCodecObserver(this);
    m_codec.setChannel(m_codec.channel());
}

void DeviceImpl::setPowerState(Device::PowerState state)
{
    SPDLOG_INFO("DeviceImpl::setPowerState({}))", state);
    // Stores the state and notifies on every call, even when the state does not change.
    m_powerState = state;
    m_device->notify_powerStateChanged(state);
}

void DeviceImpl::setConnectionState(ConnectionTypes::State state)
{
    m_connection.setState(state);
}

void DeviceImpl::powerOn()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Power on device");
    reclaim();
    setPowerState(Device::PoweringOn);
    // Set before ensure is called, so an answer given from inside ensure is still accepted.
    m_ensurePending = true;
    m_scanner->ensure();
    SPDLOG_INFO("Ensure has been called");
}

void DeviceImpl::scanner_ensured(bool ok)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl:onScannerEnsured({}))", ok);
    // Answers with no request outstanding are dropped. For example, an answer that arrives after
    // powerOff cleared the flag during PoweringOn would otherwise turn the device back On.
    if (!m_ensurePending) {
        SPDLOG_WARN("onScannerEnsured() with no pending ensure request, ignoring");
        return;
    }
    m_ensurePending = false;
    if (ok) {
        setPowerState(Device::On);
        // If a real advertisement is handled within the timer's interval, it stops the timer and
        // no cached one is injected.
        m_cachedDiscoveryTimer.start();
        m_scanner->discover(std::nullopt);
    } else {
        setPowerState(Device::Fail);
    }
}

void DeviceImpl::scanner_discovered(const Advertisement &advertisement)
{
    VAXON_TRACE_SCOPE();
    // The cache is updated before the checks in handleAdvertisement, so it holds the latest
    // advertisement even when this one is ignored.
    if (auto *cache = AdvertisementCache::instance())
        cache->advertisementUpdated(advertisement);
    handleAdvertisement(advertisement);
}

void DeviceImpl::handleAdvertisement(const Advertisement &advertisement)
{
    // Advertisements, scanned or cached, are dropped once power-off has begun or finished. They
    // are also dropped while a connection is opening, open or closing.
    if (m_powerState == Device::Off || m_powerState == Device::PoweringOff) {
        SPDLOG_WARN("Found a device, but we don't care anymore. Ignoring.");
        return;
    }
    if (m_connection.state() != ConnectionTypes::Disconnected) {
        SPDLOG_ERROR("DeviceImpl:: not disconnected, ignoring advertisement");
        return;
    }
    // An empty result restarts discovery only while On; in any other power state the search stops
    // here.
    if (advertisement.type() == Advertisement::Type::None) {
        SPDLOG_INFO("DeviceImpl:: did not find an advertisment, about to call discover() again");
        if (m_powerState == Device::On)
            m_scanner->discover(std::nullopt);
        return;
    }
    // A real advertisement makes the cached one unnecessary, so the pending injection is cancelled
    // before the device is told.
    m_cachedDiscoveryTimer.stop();
    m_device->notify_advertise(advertisement);
}

void DeviceImpl::scanner_discoverCanceled()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl::onScannerDiscoverCanceled()");
    // A power-off completes here when the scanner confirms the cancel. In any other state, only
    // the cached injection is stopped.
    m_cachedDiscoveryTimer.stop();
    if (m_powerState == Device::PoweringOff)
        setPowerState(Device::Off);
}

void DeviceImpl::cancelDiscoveryWhilePoweringOff()
{
    m_scanner->discoverCancel();
    // Scanners do not always answer a cancel (none runs once connected), so
    // the power-off completes on the next turn unless the answer came first.
    QTimer::singleShot(0, this, [this] {
        // Both this callback and scanner_discoverCanceled test for PoweringOff before setting Off.
        // Whichever runs second therefore changes nothing, and Off is notified only once.
        if (m_powerState == Device::PoweringOff) {
            m_cachedDiscoveryTimer.stop();
            setPowerState(Device::Off);
        }
    });
}

void DeviceImpl::connect(const Advertisement &advertisement, vaxon::VaxonServiceClass serviceClass)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl::connect({})", vaxon::advertisementLogText(advertisement));
    // Reclaiming comes before the checks, so even a refused call leaves this instance as the
    // observer.
    reclaim();
    if (m_powerState != Device::On) {
        SPDLOG_WARN("DeviceImpl::connect() called but the power is not on!! ({})", m_powerState);
        return;
    }
    if (m_connection.state() != ConnectionTypes::Disconnected) {
        SPDLOG_WARN("DeviceImpl::connect() called when not disconnected, ignoring");
        return;
    }

    // The pairing state and stored XJ version are read from the device model's properties by name.
    // A model lacking them counts as unpaired with version 0.
    const bool paired = readOwnerProperty<bool>(m_device, "isPaired", false);
    const int pairedXj = readOwnerProperty<int>(m_device, "xjVersion", 0);
    SPDLOG_INFO("Device paired = {}", paired);
    SPDLOG_INFO("Paired XJ = {}", pairedXj);
    SPDLOG_INFO("Incoming device XJ = {}", advertisement.xjVersion());
    // For an unpaired device, the model's XJ version becomes the advertisement's, written past any
    // binding the property has.
    if (!paired) {
        m_device->clearUnpairedData();
        writeOwnerProperty(m_device, "xjVersion", advertisement.xjVersion());
    }

    m_serviceClass = serviceClass;
    // Connecting is set and announced before pairing or opening starts, so callbacks from either
    // find the state they check for.
    m_connection.setState(ConnectionTypes::Connecting);
    m_connection.setAdvertisement(advertisement);
    m_device->notify_connectionChanged(m_connection);

    if (paired) {
        SPDLOG_INFO("Device already paired – opening GATT immediately");
    } else {
        SPDLOG_INFO("Device not yet paired – starting OS-level pairing before opening GATT");
        QPointer<DeviceImpl> self(this);
        // Each unpaired connect takes a new number. For example, connect makes it 1 and a
        // power-off while connecting makes it 2, so the pairing answer carrying 1 is then ignored.
        const quint64 attempt = ++m_connectAttempt;
        m_scanner->requestBluetoothPairing(
            advertisement.getAddress().deviceInfo().address(), [self, attempt](const std::optional<Error> &error) {
                // The pairing answer can outlive this instance; the QPointer turns that case into
                // a no-op.
                if (!self)
                    return;
                if (attempt != self->m_connectAttempt) {
                    // The link of that attempt was closed when it was given
                    // up; the channel may carry a newer attempt by now.
                    SPDLOG_INFO("OS pairing of an abandoned connection attempt finished; ignored");
                    return;
                }
                // An error whose code is NoError counts as success, as it does in codec_opened.
                if (error && error->errorCode() != VaxonError::NoError) {
                    SPDLOG_ERROR("OS pairing failed: {}", *error);
                    self->m_connection.setState(ConnectionTypes::Disconnected);
                    self->m_device->notify_connectionChanged(self->m_connection);
                    self->m_device->notify_error(*error);
                    // The open started beside the pairing still holds the
                    // shared channel; close it so that the next connect works.
                    self->m_codec.close();
                    return;
                }
                SPDLOG_INFO("OS pairing succeeded – opening GATT connection");
            });
    }

    SPDLOG_INFO("DeviceImpl:: about to call m_codec.open()");
    // Recorded before the open, so that an open answer delivered to another instance on the same
    // channel can be passed back here.
    s_ownerInstance = this;
    // The open runs at once for paired and unpaired devices alike. For an unpaired device it
    // proceeds alongside the OS pairing started above.
    m_codec.open(advertisement.getAddress(), serviceClass);
    // Scanning stops once a connection is being opened.
    m_scanner->discoverCancel();
}

void DeviceImpl::codec_opened(const std::optional<Error> &openError)
{
    VAXON_TRACE_SCOPE();
    // A normalised copy in which a NoError error becomes no error. When rerouting, the original is
    // forwarded and the owner normalises it again.
    std::optional<Error> error = openError;
    if (error && error->errorCode() == VaxonError::NoError)
        error.reset();
    SPDLOG_INFO("DeviceImpl::onCodecOpened({})", error);

    DeviceImpl *owner = s_ownerInstance.data();
    // On a shared channel, the answer may reach an instance other than the one that opened. It is
    // forwarded only if that owner is still Connecting, and this instance never acts on it itself.
    if (owner && owner != this) {
        if (owner->m_connection.state() == ConnectionTypes::Connecting) {
            SPDLOG_WARN("DeviceImpl::onCodecOpened() delivered to non-owner instance; rerouting callback");
            owner->codec_opened(openError);
        } else {
            SPDLOG_WARN("DeviceImpl::onCodecOpened() delivered to non-owner instance with no active connection, ignoring");
        }
        return;
    }
    // The outstanding open has been answered, so later answers are not rerouted here.
    if (owner == this)
        s_ownerInstance.clear();

    // A successful open while Connecting, in any power state other than On or PoweringOff, makes
    // the state On. The connection is then accepted by the checks below.
    if (!error && m_connection.state() == ConnectionTypes::Connecting && m_powerState != Device::On
        && m_powerState != Device::PoweringOff) {
        SPDLOG_WARN("DeviceImpl::onCodecOpened() with state {} while connecting; promoting to On", m_powerState);
        setPowerState(Device::On);
    }
    if (m_powerState != Device::On && m_powerState != Device::PoweringOff) {
        SPDLOG_WARN("DeviceImpl::onCodecOpened() ignoring callback in power state {} with connection state {}",
                    m_powerState, m_connection.state());
        return;
    }
    if (m_connection.state() != ConnectionTypes::Connecting) {
        SPDLOG_ERROR("DeviceImpl::onCodecOpened() error, we are not in the connecting state");
        return;
    }

    if (!error) {
        m_connection.setState(ConnectionTypes::Connected);
        m_device->notify_connectionChanged(m_connection);
        // If a power-off began during the open, the fresh link is closed straight away.
        // codec_closed then sets Disconnected and completes the power-off.
        if (m_powerState == Device::PoweringOff) {
            SPDLOG_INFO("We're powering off, about to close the codec");
            m_connection.setState(ConnectionTypes::Disconnecting);
            m_device->notify_connectionChanged(m_connection);
            m_codec.close();
        }
        return;
    }

    // While power is going off, a failed open finishes the power-off instead of reporting an
    // error.
    if (m_powerState == Device::PoweringOff) {
        SPDLOG_ERROR("open failed {}, set to disconnected, cancel discovery", *error);
        m_connection.setState(ConnectionTypes::Disconnected);
        cancelDiscoveryWhilePoweringOff();
        m_device->notify_connectionChanged(m_connection);
        return;
    }
    SPDLOG_ERROR("open failed {}, continue on with discovery process", *error);
    // Back in Disconnected, a later connect is accepted again.
    m_connection.setState(ConnectionTypes::Disconnected);
    m_scanner->discoverCancel();
    m_device->notify_error(*error);
}

void DeviceImpl::codec_closed()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl::onCodecClosed()");
    // Closes are ignored in any power state other than On and PoweringOff.
    if (m_powerState != Device::On && m_powerState != Device::PoweringOff) {
        SPDLOG_WARN("PowerState = {}, connection = {}. Power state not on or powering off, ignoring", m_powerState,
                    m_connection.state());
        return;
    }
    m_connection.setState(ConnectionTypes::Disconnected);
    m_device->notify_connectionChanged(m_connection);
    // A close during power-off completes the power-off through the cancel path.
    if (m_powerState == Device::PoweringOff)
        cancelDiscoveryWhilePoweringOff();
    // The interval is the one the last disconnect stored, 300 ms unless changed. For example,
    // disconnect(5000) restarts discovery five seconds after the close. The callback checks for On
    // when it fires, so a power-off in between suppresses the restart.
    const int interval = m_reconnectInterval;
    m_singleShot.invoke(interval, [this, interval] {
        if (m_powerState == Device::On) {
            SPDLOG_INFO("Rebooting the scanner after {} msec", interval);
            m_scanner->discover(std::nullopt);
        }
    });
}

void DeviceImpl::codec_error(const Error &error)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_ERROR("DeviceImpl::onCodecError({}). Power state = {}, Connection = {}", error, m_powerState,
                 m_connection.state());
    // The error is only forwarded; the power and connection states stay as they are.
    m_device->notify_error(error);
}

void DeviceImpl::codec_response(const Response &response)
{
    VAXON_TRACE_SCOPE();
    if (m_powerState == Device::PoweringOff)
        SPDLOG_WARN("got a response but we are powering off, will emit response anyway");
    if (m_connection.state() == ConnectionTypes::Disconnecting)
        SPDLOG_WARN("got a response but we are disconnecting, will emit response anyway");
    // Responses are passed on in every state; the warnings only record late arrivals.
    m_device->notify_response(response);
}

void DeviceImpl::codec_softwareRevisionDiscovered(const QByteArray &value)
{
    // With no callback set, the value is dropped; the same holds for the two handlers below.
    if (m_softwareRevisionCallback)
        m_softwareRevisionCallback(value);
}

void DeviceImpl::codec_firmwareRevisionDiscovered(const QByteArray &value)
{
    if (m_firmwareRevisionCallback)
        m_firmwareRevisionCallback(value);
}

void DeviceImpl::codec_serialNumberDiscovered(const QByteArray &value)
{
    if (m_serialNumberCallback)
        m_serialNumberCallback(value);
}

void DeviceImpl::codec_requestDevicePair(const vaxon::Address &address,
                                         std::function<void(const std::optional<Error> &)> done)
{
    VAXON_TRACE_SCOPE();
    const QBluetoothAddress bluetoothAddress = address.deviceInfo().address();
    // The local adapter of the platform layer (Qt's QBluetoothLocalDevice, or
    // the simulated adapter on the virtual radio).
    std::unique_ptr<vaxon::platform::LocalAdapter> local(
        vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(nullptr));
    // The adapter is owned here and released on return. A null or invalid adapter skips the check,
    // and the request goes to the scanner.
    if (local && local->isValid()) {
        const auto status = local->pairingStatus(bluetoothAddress);
        if (status == QBluetoothLocalDevice::Paired || status == QBluetoothLocalDevice::AuthorizedPaired) {
            SPDLOG_INFO("Device already OS-paired, skipping duplicate pairing request");
            // When the device is already paired, done still runs on the next event-loop turn, so
            // callers never receive it from inside this call. It is dropped if this instance is
            // destroyed first.
            QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
            return;
        }
    }
    m_scanner->requestBluetoothPairing(bluetoothAddress, std::move(done));
}

void DeviceImpl::disconnect(int reconnectInterval)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl::disconnect({})", reconnectInterval);
    // A negative interval is reported as an error and changes nothing.
    if (reconnectInterval < 0) {
        m_device->notify_error(Error(VaxonError::GeneralError, QStringLiteral("Invalid reconnect interval"), {}));
        return;
    }
    if (m_powerState != Device::On && m_powerState != Device::PoweringOff) {
        SPDLOG_WARN("DeviceImpl::disconnect() ignored, the power is not on ({})", m_powerState);
        return;
    }
    if (m_connection.state() != ConnectionTypes::Connected) {
        SPDLOG_WARN("DeviceImpl::disconnect() called when we were not connected");
        return;
    }
    // Stored for codec_closed, which restarts discovery after this many milliseconds.
    m_reconnectInterval = reconnectInterval;
    m_connection.setState(ConnectionTypes::Disconnecting);
    m_device->notify_connectionChanged(m_connection);
    m_codec.close();
}

void DeviceImpl::reportRefusedExecute(const QString &text)
{
    // Reported on the next turn, so that the caller never hears of it from
    // inside its own execute call.
    QPointer<vaxon::Device> device(m_device);
    const Error error(VaxonError::GeneralError, text, {});
    QTimer::singleShot(0, this, [device, error] {
        if (device)
            device->notify_error(error);
    });
}

void DeviceImpl::execute(const Command &command)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("DeviceImpl::execute({})", command);
    // Both refusals are reported asynchronously, and the command is not queued.
    if (m_powerState != Device::On) {
        SPDLOG_WARN("Requested execute() but the power is not on, ignoring");
        reportRefusedExecute(QStringLiteral("Requested execute() but the power is not on"));
        return;
    }
    if (m_connection.state() != ConnectionTypes::Connected) {
        SPDLOG_ERROR("Requested execute() when we are not connected, ignoring");
        reportRefusedExecute(QStringLiteral("Requested execute() when we are not connected"));
        return;
    }
    m_codec.execute(command);
}

void DeviceImpl::powerOff()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Power off device");
    switch (m_powerState) {
    case Device::Off:
        SPDLOG_WARN("DeviceImpl::powerOff() called when already powered off, ignoring");
        break;
    case Device::PoweringOn:
        SPDLOG_WARN("DeviceImpl::powerOff() called when still turning on, turn off immediately");
        // Clearing the flag makes the ensure answer, whenever it comes, be ignored.
        m_ensurePending = false;
        setPowerState(Device::Off);
        break;
    case Device::Fail:
        SPDLOG_ERROR("DeviceImpl::powerOff() called when in fail state, ignoring");
        break;
    case Device::PoweringOff:
        SPDLOG_ERROR("DeviceImpl::powerOff() called when poweringOff, ignoring");
        break;
    case Device::On:
        // PoweringOff is set first, so that disconnect accepts the call and the close and open
        // handlers finish the power-off. A Disconnecting connection needs nothing more, because
        // codec_closed completes it.
        setPowerState(Device::PoweringOff);
        m_ensurePending = false;
        SPDLOG_INFO("Connection state is {}", m_connection.state());
        if (m_connection.state() == ConnectionTypes::Disconnected)
            cancelDiscoveryWhilePoweringOff();
        else if (m_connection.state() == ConnectionTypes::Connected)
            disconnect(300);
        else if (m_connection.state() == ConnectionTypes::Connecting) {
            // The attempt is given up: a PIN prompt still open goes, and the
            // link closes now rather than once the OS pairing ends (it may
            // not yet have asked for the PIN). A link left opening would hold
            // the shared channel and refuse the user's next attempt.
            ++m_connectAttempt;
            winrt_ble::withdrawPinPrompt(m_connection.advertisement().getAddress().deviceInfo().address().toUInt64());
            m_codec.close();
        }
        break;
    }
    // Cleared so that an open answer arriving after power-off is not rerouted to this instance.
    if (s_ownerInstance.data() == this)
        s_ownerInstance.clear();
}
