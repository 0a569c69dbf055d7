/*
 * Drives a Qt discovery agent for unlimited Low Energy scans and hands each discovery, update,
 * stop and error to the shared base scanner logic. The ensure request is answered asynchronously:
 * a 100 ms single-shot timer reports whether the local adapter is powered. A pending flag keeps
 * overlapping calls from restarting that timer.
 */
#include "bluetooth/qtbluetoothscanner.h"

#include "logging.h"
#include "tracecontext.h"

#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

QtBluetoothScanner::QtBluetoothScanner(Scanner *owner) : BaseBluetoothScannerImpl(owner)
{
    VAXON_TRACE_SCOPE();
    m_discoveryAgent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            &QtBluetoothScanner::onDiscoveryDiscovered);
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            &QtBluetoothScanner::onDiscoveryUpdated);
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::finished, this, &QtBluetoothScanner::onDiscoveryFinished);
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &QtBluetoothScanner::onDiscoveryCanceled);
    connect(m_discoveryAgent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            &QtBluetoothScanner::onDiscoveryError);

    // Like the system watcher's back end, the answer to ensure is the radio's
    // power state a moment later.
    m_ensureTimer.setObjectName(QStringLiteral("ensureTimer"));
    m_ensureTimer.setSingleShot(true);
    m_ensureTimer.setInterval(100);
    // The answer is true for any host mode except powered off.
    connect(&m_ensureTimer, &QTimer::timeout, this, [this] {
        emitEnsured(m_localDevice->hostMode() != QBluetoothLocalDevice::HostPoweredOff);
    });
}

QtBluetoothScanner::~QtBluetoothScanner()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("QtBluetoothScanner::~QtBluetoothScanner()");
    if (m_discoveryAgent) {
        SPDLOG_INFO("Stopping discovery agent before destruction");
        // Disconnecting first keeps the finished or canceled signal of the stop from reaching
        // handlers of an object already being destroyed.
        m_discoveryAgent->disconnect();
        m_discoveryAgent->stop();
        // Gives the event loop about 30 ms, in three rounds, to process the agent's work after
        // stop before it is deleted with this object.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        SPDLOG_INFO("Discovery agent stopped and cleaned up");
    }
}

void QtBluetoothScanner::ensure()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("QtBluetoothScanner::ensure()");
    // While a check is pending, a second call is ignored; it does not queue another answer.
    if (m_ensurePending) {
        SPDLOG_WARN("    QtBluetoothScanner = true, will not attempt to turn on the radio");
        return;
    }
    SPDLOG_INFO("    QtBluetoothScanner = false, attempting to turn on the radio");
    m_ensurePending = true;
    m_ensureTimer.start();
}

void QtBluetoothScanner::discover(std::optional<vaxon::Address>)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("QtBluetoothScanner::discover");
    // Zero means no time-out, so the scan runs until discoverCancel. The address argument is not
    // used, so every Low Energy device is reported.
    m_discoveryAgent->setLowEnergyDiscoveryTimeout(0);
    m_discoveryAgent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBluetoothScanner::discoverCancel()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("QtBluetoothScanner::discoverCancel");
    if (!m_discoveryAgent)
        return;
    SPDLOG_INFO("Stopping discovery agent");
    m_discoveryAgent->stop();
    // Briefly pumps events, twice with 5 ms pauses, so the agent's stop is processed before
    // returning.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    SPDLOG_INFO("Discovery agent stopped and cleaned up");
}

void QtBluetoothScanner::onDiscoveryDiscovered(const QBluetoothDeviceInfo &info)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Discovered device: name='{}', address='{}', RSSI={}", info.name(), info.address().toString(),
                 info.rssi());
    BaseBluetoothScannerImpl::onDiscoveryDiscovered(info);
}

void QtBluetoothScanner::onDiscoveryUpdated(const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields)
{
    // Updated devices take the same path as new discoveries, without the log line.
    BaseBluetoothScannerImpl::onDiscoveryDiscovered(info);
}

void QtBluetoothScanner::onDiscoveryCanceled()
{
    qDebug() << "QtBluetoothScanner::onDiscoveryCanceled";
    BaseBluetoothScannerImpl::onDiscoveryCanceled();
}

void QtBluetoothScanner::onDiscoveryFinished()
{
    qDebug() << "QtBluetoothScanner::onDiscoveryFinished";
    BaseBluetoothScannerImpl::onDiscoveryFinished();
}

void QtBluetoothScanner::onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    qDebug() << "QtBluetoothScanner::onDiscoveryError " << error;
    BaseBluetoothScannerImpl::onDiscoveryError(error);
}
