/*
 * Runs a Qt Low Energy discovery agent on a private thread and turns each device report into a
 * ReceivedAdvertisement. Every touch of the agent is marshalled onto that thread with a blocking
 * queued call: creation, start, stop and teardown. Callers therefore get failures back
 * synchronously as PlatformError. Reports pass the signal-strength gate before being raised, and
 * the gate is reset on each start.
 */
#include "bluetooth/platform/qtadvertisementwatcher.h"

#include "logging.h"

#include "bluetooth/platform/platformerror.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>

namespace vaxon::platform {

QtAdvertisementWatcher::QtAdvertisementWatcher()
{
    m_thread.setObjectName(QStringLiteral("AdvertisementWatcher"));
    // The context has no parent, so it can be moved to the worker thread. It is deleted there once
    // the thread finishes, and as the receiver of every agent connection it pins their lambdas to
    // that thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

QtAdvertisementWatcher::~QtAdvertisementWatcher()
{
    // The agent is disconnected and deleted on its own thread before the thread quits.
    // Disconnecting first keeps a late signal from reaching lambdas that capture this while the
    // watcher is being destroyed.
    QMetaObject::invokeMethod(m_context, [this] {
        if (m_agent) {
            QObject::disconnect(m_agent, nullptr, nullptr, nullptr);
            m_agent->stop();
            delete m_agent;
            m_agent = nullptr;
        }
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtAdvertisementWatcher::setSignalStrengthFilter(const SignalStrengthFilter &filter)
{
    m_gate.setFilter(filter);
}

void QtAdvertisementWatcher::createAgent()
{
    m_agent = new QBluetoothDeviceDiscoveryAgent(m_context);
    // A time-out of zero keeps the Low Energy scan running until it is stopped.
    m_agent->setLowEnergyDiscoveryTimeout(0);
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, m_context,
                     [this](const QBluetoothDeviceInfo &info) { report(info); });
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, m_context,
                     [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { report(info); });
    const auto stopped = [this] { raiseStopped(); };
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, m_context, stopped);
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, m_context, stopped);
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, m_context,
                     [this](QBluetoothDeviceDiscoveryAgent::Error) {
                         // An error that leaves the agent still scanning is not reported as a
                         // stop.
                         if (!m_agent->isActive())
                             raiseStopped();
                     });
}

void QtAdvertisementWatcher::start()
{
    QString failure;
    // Blocks until the worker thread has run the lambda, so failure can be captured by reference;
    // for the same reason this must not be called from the worker thread.
    QMetaObject::invokeMethod(m_context, [this, &failure] {
        if (!m_agent)
            createAgent();
        m_gate.reset();
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
            failure = m_agent->errorString();
    }, Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        throw PlatformError(failure);
}

void QtAdvertisementWatcher::stop()
{
    QString failure;
    QMetaObject::invokeMethod(m_context, [this, &failure] {
        if (!m_agent)
            return;
        m_agent->stop();
        if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
            failure = m_agent->errorString();
    }, Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        throw PlatformError(failure);
}

void QtAdvertisementWatcher::report(const QBluetoothDeviceInfo &info)
{
    // Classic-only devices are dropped; only Low Energy reports become advertisements.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    ReceivedAdvertisement event;
    event.bluetoothAddress = info.address().toUInt64();
    event.localName = info.name();
    event.rawSignalStrengthInDBm = info.rssi();
    const auto data = info.manufacturerData();
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        event.manufacturerData.append({it.key(), it.value()});
    event.serviceUuids = info.serviceUuids();
    // The gate sees the address, the raw RSSI and a monotonic time stamp; an advertisement it
    // refuses is not raised.
    if (!m_gate.admit(event.bluetoothAddress, event.rawSignalStrengthInDBm, std::chrono::steady_clock::now()))
        return;
    raiseReceived(event);
}

} // namespace vaxon::platform
