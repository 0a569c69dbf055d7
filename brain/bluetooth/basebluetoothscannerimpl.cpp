#include "bluetooth/basebluetoothscannerimpl.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QThread>

BaseBluetoothScannerImpl::BaseBluetoothScannerImpl(Scanner *owner)
    : Scanner(owner), m_owner(owner),
      m_localDevice(vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(this))
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::BaseBluetoothScannerImpl()");
    connect(m_localDevice, &vaxon::platform::LocalAdapter::hostModeStateChanged, this,
            &BaseBluetoothScannerImpl::hostModeStateChanged);
}

BaseBluetoothScannerImpl::~BaseBluetoothScannerImpl()
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::~BaseBluetoothScannerImpl()");
    if (m_discoveryAgent) {
        spdlog::info("BaseBluetoothScannerImpl: Stopping discovery agent before destruction");
        m_discoveryAgent->disconnect();
        m_discoveryAgent->stop();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        spdlog::info("BaseBluetoothScannerImpl: Discovery agent stopped and cleaned up");
    }
}

IScannerObserver *BaseBluetoothScannerImpl::ownerObserver() const
{
    return m_owner ? m_owner->scannerObserver() : nullptr;
}

void BaseBluetoothScannerImpl::emitEnsured(bool ok)
{
    BT_TRACE();
    spdlog::info("{}: Emit ensured {}", static_cast<const void *>(this), ok);
    if (!m_ensurePending)
        return;
    m_ensurePending = false;
    if (IScannerObserver *observer = ownerObserver())
        observer->scanner_ensured(ok);
}

void BaseBluetoothScannerImpl::reportScanEnd()
{
    if (IScannerObserver *observer = ownerObserver())
        observer->scanner_discovered(Advertisement());
}

void BaseBluetoothScannerImpl::hostModeStateChanged(QBluetoothLocalDevice::HostMode mode)
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::hostModeStateChanged()");
    switch (mode) {
    case QBluetoothLocalDevice::HostPoweredOff:
        spdlog::error("   QBluetoothLocalDevice::HostPoweredOff, about to emit ensured(false)");
        emitEnsured(false);
        break;
    case QBluetoothLocalDevice::HostConnectable:
        spdlog::info("   QBluetoothLocalDevice::HostConnectable, doing nothing");
        break;
    case QBluetoothLocalDevice::HostDiscoverable:
        spdlog::info("   QBluetoothLocalDevice::HostDiscoverable, about to emit ensured(true)");
        emitEnsured(true);
        break;
    case QBluetoothLocalDevice::HostDiscoverableLimitedInquiry:
        spdlog::info("   QBluetoothLocalDevice::HostDiscoverableLimitedInquiry, doing nothing");
        break;
    }
}

void BaseBluetoothScannerImpl::onEnsureError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    BT_TRACE();
    using E = QBluetoothDeviceDiscoveryAgent;
    switch (error) {
    case E::NoError:
        spdlog::warn("BaseBluetoothScannerImpl::onEnsureError(NoError)");
        return;
    case E::InputOutputError:
        spdlog::error("BaseBluetoothScannerImpl::onEnsureError(InputOutputError)");
        break;
    case E::PoweredOffError:
        spdlog::error("BaseBluetoothScannerImpl::onEnsureError(PoweredOffError)");
        break;
    case E::InvalidBluetoothAdapterError:
        spdlog::error("BaseBluetoothScannerImpl::onEnsureError(InvalidBluetoothAdapterError)");
        break;
    case E::UnsupportedPlatformError:
        spdlog::critical("BaseBluetoothScannerImpl::onEnsureError(UnsupportedPlatformError)");
        break;
    case E::UnsupportedDiscoveryMethod:
        spdlog::critical("BaseBluetoothScannerImpl::onEnsureError(UnsupportedDiscoveryMethod)");
        break;
    case E::LocationServiceTurnedOffError:
        spdlog::critical("BaseBluetoothScannerImpl::onEnsureError(LocationServiceTurnedOffError)");
        break;
    case E::MissingPermissionsError:
        spdlog::error("BaseBluetoothScannerImpl::onEnsureError(MissingPermissionsError)");
        break;
    case E::UnknownError:
        spdlog::critical("BaseBluetoothScannerImpl::onEnsureError(UnknownError)");
        break;
    default:
        return;
    }
    emitEnsured(false);
}

void BaseBluetoothScannerImpl::onEnsureCanceled()
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::onEnsureCanceled()");
    emitEnsured(true);
}

void BaseBluetoothScannerImpl::onDiscoveryDiscovered(const QBluetoothDeviceInfo &discovered)
{
    BT_TRACE();
    QBluetoothDeviceInfo info = discovered;
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const bool recovery = Scanner::injectFakeDiscoveryDataForXJ3(info);
    const QByteArray data = info.manufacturerData(Advertisement::kCompanyId);
    if (data.isNull() && !info.manufacturerIds().contains(Advertisement::kCompanyId))
        return;
    spdlog::info("Discovered {}", info.name());
    if (data.size() < 2) {
        spdlog::error("Bad manufacturer data length {}", data.size());
        return;
    }
    Advertisement advertisement(Advertisement::decodeType(data), vaxon::Address(info.name(), info), data);
    advertisement.setDiscoveredServices(info.serviceUuids());
    if (recovery)
        advertisement.setXjVersion(3);
    if (!advertisement.isXj3())
        return;
    if (IScannerObserver *observer = ownerObserver())
        observer->scanner_discovered(advertisement);
}

void BaseBluetoothScannerImpl::onDiscoveryCanceled()
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::onDiscoveryCanceled()");
    reportScanEnd();
}

void BaseBluetoothScannerImpl::onDiscoveryFinished()
{
    BT_TRACE();
    spdlog::info("BaseBluetoothScannerImpl::onDiscoveryFinished()");
    reportScanEnd();
}

void BaseBluetoothScannerImpl::onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    BT_TRACE();
    spdlog::error("BaseBluetoothScannerImpl::onDiscoveryError(): {}", error);
    if (error == QBluetoothDeviceDiscoveryAgent::UnknownError)
        reportScanEnd();
}
