#include "devices/virtualradio.h"

#include "devices/simulatedadvertisementwatcher.h"

#include <QTimer>

#include <vector>

namespace vaxon::sim {

VirtualRadio::VirtualRadio(QObject *parent) : QObject(parent)
{
    m_air.setObjectName(QStringLiteral("VirtualRadioAir"));
    // The timer is made here and moves with its context before the thread
    // starts, so nothing has to be handed to the air thread afterwards.
    m_airContext = new QObject;
    m_advertisingTimer = new QTimer(m_airContext);
    QObject::connect(m_advertisingTimer, &QTimer::timeout, m_airContext, [this] { advertiseRound(); });
    m_airContext->moveToThread(&m_air);
    m_air.start();
    restartAdvertisingTimer();
    // The radio is on the air when it is made: its thread runs its loop.
    flushAir();
}

VirtualRadio::~VirtualRadio()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_heldCondition.notify_all();
    QMetaObject::invokeMethod(m_airContext, [this] {
        delete m_airContext; // and the timer: no round starts after this
        std::lock_guard handOff(m_airHandOff);
    }, Qt::BlockingQueuedConnection);
    m_air.quit();
    m_air.wait();
    // The air thread is gone, so no round can still be putting a device on
    // the air. Taking the hand-off lock orders its last round before the
    // devices are destroyed (children, with the QObject base) in a way that
    // ThreadSanitizer sees; Qt's own join is invisible to it.
    std::lock_guard handOff(m_airHandOff);
}

void VirtualRadio::adoptDevice(VirtualDevice *device)
{
    device->setParent(this);
    std::lock_guard lock(m_mutex);
    m_devices.append(device);
}

QList<VirtualDevice *> VirtualRadio::devices() const
{
    // A copy of its own: callers on other threads never share the list's
    // data with the radio.
    std::lock_guard lock(m_mutex);
    return QList<VirtualDevice *>(m_devices.cbegin(), m_devices.cend());
}

VirtualDevice *VirtualRadio::deviceAt(quint64 address) const
{
    std::lock_guard lock(m_mutex);
    for (VirtualDevice *device : m_devices) {
        if (device->address() == address)
            return device;
    }
    return nullptr;
}

VirtualDevice *VirtualRadio::deviceNamed(const QString &name) const
{
    const auto all = devices();
    for (VirtualDevice *device : all) {
        if (device->name() == name)
            return device;
    }
    return nullptr;
}

void VirtualRadio::setAdvertisingInterval(int milliseconds)
{
    {
        std::lock_guard lock(m_mutex);
        m_advertisingInterval = milliseconds;
    }
    restartAdvertisingTimer();
}

int VirtualRadio::advertisingInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_advertisingInterval;
}

void VirtualRadio::restartAdvertisingTimer()
{
    // The air thread reads the interval itself (under the lock) rather than
    // receiving it through the event queue.
    QMetaObject::invokeMethod(m_airContext, [this] {
        const int interval = advertisingInterval();
        if (interval > 0)
            m_advertisingTimer->start(interval);
        else
            m_advertisingTimer->stop();
    }, Qt::QueuedConnection);
}

void VirtualRadio::advertiseOnce()
{
    QMetaObject::invokeMethod(m_airContext, [this] { advertiseRound(); }, Qt::QueuedConnection);
}

void VirtualRadio::flushAir()
{
    if (QThread::currentThread() == &m_air)
        return;
    // Everything queued before runs before this call on the air thread; the
    // hand-off lock taken on both sides makes that ordering visible to
    // ThreadSanitizer, which cannot see Qt's event queue.
    QMetaObject::invokeMethod(m_airContext, [this] { std::lock_guard handOff(m_airHandOff); },
                              Qt::BlockingQueuedConnection);
    std::lock_guard handOff(m_airHandOff);
}

void VirtualRadio::advertiseRound()
{
    // Plain copies, not shared QLists: a shared copy released or detached
    // here while the GUI thread appends to the original races on Qt's
    // unsynchronised "is it shared?" check.
    std::vector<VirtualDevice *> devices;
    std::vector<SimulatedAdvertisementWatcher *> watchers;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing || m_hostMode == QBluetoothLocalDevice::HostPoweredOff || !m_adapterPresent)
            return;
        devices.assign(m_devices.cbegin(), m_devices.cend());
        watchers.assign(m_watchers.cbegin(), m_watchers.cend());
    }
    if (watchers.empty())
        return;
    for (VirtualDevice *device : devices) {
        const auto event = device->airAdvertisement();
        if (!event)
            continue;
        for (SimulatedAdvertisementWatcher *watcher : watchers)
            watcher->deliver(*event);
    }
}

QBluetoothLocalDevice::HostMode VirtualRadio::hostMode() const
{
    std::lock_guard lock(m_mutex);
    return m_hostMode;
}

void VirtualRadio::setHostMode(QBluetoothLocalDevice::HostMode mode)
{
    QList<SimulatedAdvertisementWatcher *> watchers;
    {
        std::lock_guard lock(m_mutex);
        if (m_hostMode == mode)
            return;
        m_hostMode = mode;
        watchers = m_watchers;
    }
    if (mode == QBluetoothLocalDevice::HostPoweredOff) {
        for (SimulatedAdvertisementWatcher *watcher : watchers)
            watcher->abort();
    }
    emit hostModeChanged(mode);
}

bool VirtualRadio::adapterPresent() const
{
    std::lock_guard lock(m_mutex);
    return m_adapterPresent;
}

void VirtualRadio::setAdapterPresent(bool present)
{
    std::lock_guard lock(m_mutex);
    m_adapterPresent = present;
}

void VirtualRadio::setPowerOnRefused(bool refused)
{
    std::lock_guard lock(m_mutex);
    m_powerOnRefused = refused;
}

bool VirtualRadio::powerOnRefused() const
{
    std::lock_guard lock(m_mutex);
    return m_powerOnRefused;
}

void VirtualRadio::setWatcherStartFailure(std::optional<QString> message)
{
    std::lock_guard lock(m_mutex);
    m_startFailure = std::move(message);
}

void VirtualRadio::setWatcherStopFailure(std::optional<QString> message)
{
    std::lock_guard lock(m_mutex);
    m_stopFailure = std::move(message);
}

std::optional<QString> VirtualRadio::takeWatcherStartFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_startFailure, std::nullopt);
}

std::optional<QString> VirtualRadio::takeWatcherStopFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_stopFailure, std::nullopt);
}

void VirtualRadio::stopWatchersUnasked()
{
    QList<SimulatedAdvertisementWatcher *> watchers;
    {
        std::lock_guard lock(m_mutex);
        watchers = m_watchers;
    }
    for (SimulatedAdvertisementWatcher *watcher : watchers)
        watcher->abort();
}

void VirtualRadio::setSystemDialogPin(std::optional<QString> pin)
{
    std::lock_guard lock(m_mutex);
    m_systemDialogPin = std::move(pin);
}

std::optional<QString> VirtualRadio::systemDialogPin() const
{
    std::lock_guard lock(m_mutex);
    return m_systemDialogPin;
}

void VirtualRadio::setPairingAnswerDelay(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_pairingAnswerDelay = milliseconds;
}

int VirtualRadio::pairingAnswerDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_pairingAnswerDelay;
}

void VirtualRadio::releaseHeldPairings()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releaseGeneration;
    }
    m_heldCondition.notify_all();
}

void VirtualRadio::waitWhileHeld(const std::function<bool()> &giveUp)
{
    std::unique_lock lock(m_mutex);
    const quint64 generation = m_releaseGeneration;
    ++m_heldPairings;
    m_heldCondition.wait(lock, [&] {
        return m_closing || m_releaseGeneration != generation || (giveUp && giveUp());
    });
    --m_heldPairings;
}

void VirtualRadio::wakeHeldPairings()
{
    // Taking the lock orders a waiter's last check before this wake-up: it
    // either saw the new state or sleeps and is woken now.
    { std::lock_guard lock(m_mutex); }
    m_heldCondition.notify_all();
}

int VirtualRadio::heldPairings() const
{
    std::lock_guard lock(m_mutex);
    return m_heldPairings;
}

void VirtualRadio::registerWatcher(SimulatedAdvertisementWatcher *watcher)
{
    std::lock_guard lock(m_mutex);
    m_watchers.append(watcher);
}

void VirtualRadio::unregisterWatcher(SimulatedAdvertisementWatcher *watcher)
{
    std::lock_guard lock(m_mutex);
    m_watchers.removeAll(watcher);
}

void VirtualRadio::announcePairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing)
{
    // Adapters live on the GUI thread; queued when announced from elsewhere.
    QMetaObject::invokeMethod(this, [this, address, pairing] { emit pairingChanged(address, pairing); },
                              Qt::AutoConnection);
}

} // namespace vaxon::sim
