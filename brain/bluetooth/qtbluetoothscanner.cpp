#include "bluetooth/qtbluetoothscanner.h"

#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

QtBluetoothScanner::QtBluetoothScanner(Scanner *owner) : BaseBluetoothScannerImpl(owner)
{
    BT_TRACE();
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
    connect(&m_ensureTimer, &QTimer::timeout, this, [this] {
        emitEnsured(m_localDevice->hostMode() != QBluetoothLocalDevice::HostPoweredOff);
    });
}

QtBluetoothScanner::~QtBluetoothScanner()
{
    BT_TRACE();
    spdlog::info("QtBluetoothScanner::~QtBluetoothScanner()");
    if (m_discoveryAgent) {
        spdlog::info("Stopping discovery agent before destruction");
        m_discoveryAgent->disconnect();
        m_discoveryAgent->stop();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        spdlog::info("Discovery agent stopped and cleaned up");
    }
}

void QtBluetoothScanner::ensure()
{
    BT_TRACE();
    spdlog::info("QtBluetoothScanner::ensure()");
    if (m_ensurePending) {
        spdlog::warn("    QtBluetoothScanner = true, will not attempt to turn on the radio");
        return;
    }
    spdlog::info("    QtBluetoothScanner = false, attempting to turn on the radio");
    m_ensurePending = true;
    m_ensureTimer.start();
}

void QtBluetoothScanner::discover(std::optional<vaxon::Address>)
{
    BT_TRACE();
    spdlog::info("QtBluetoothScanner::discover");
    m_discoveryAgent->setLowEnergyDiscoveryTimeout(0);
    m_discoveryAgent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBluetoothScanner::discoverCancel()
{
    BT_TRACE();
    spdlog::info("QtBluetoothScanner::discoverCancel");
    if (!m_discoveryAgent)
        return;
    spdlog::info("Stopping discovery agent");
    m_discoveryAgent->stop();
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    spdlog::info("Discovery agent stopped and cleaned up");
}

void QtBluetoothScanner::onDiscoveryDiscovered(const QBluetoothDeviceInfo &info)
{
    BT_TRACE();
    spdlog::info("Discovered device: name='{}', address='{}', RSSI={}", info.name(), info.address().toString(),
                 info.rssi());
    BaseBluetoothScannerImpl::onDiscoveryDiscovered(info);
}

void QtBluetoothScanner::onDiscoveryUpdated(const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields)
{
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
