/*
 * Holds what the scanner back ends share. Host-mode changes of a local adapter, and ensure errors
 * or cancellation from a discovery agent, settle a pending ensure request. Discovery-agent results
 * become Advertisements for the owner's observer. Every report goes through ownerObserver, so
 * nothing is sent when the owner or its observer is absent. An ensure outcome is reported only
 * while m_ensurePending is set, and at most once per request; the subclass sets the flag and
 * creates the agent. The end of a scan, by finish, cancel or an unknown error, is signalled with a
 * default Advertisement.
 */
#include "bluetooth/basebluetoothscannerimpl.h"

#include "logging.h"
#include "tracecontext.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QThread>

BaseBluetoothScannerImpl::BaseBluetoothScannerImpl(Scanner *owner)
    : Scanner(owner), m_owner(owner),
      m_localDevice(vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(this))
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::BaseBluetoothScannerImpl()");
    connect(m_localDevice, &vaxon::platform::LocalAdapter::hostModeStateChanged, this,
            &BaseBluetoothScannerImpl::hostModeStateChanged);
}

BaseBluetoothScannerImpl::~BaseBluetoothScannerImpl()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::~BaseBluetoothScannerImpl()");
    if (m_discoveryAgent) {
        SPDLOG_INFO("BaseBluetoothScannerImpl: Stopping discovery agent before destruction");
        // Signals are cut first, so the agent's final events reach no slot of a half-destroyed
        // object.
        m_discoveryAgent->disconnect();
        m_discoveryAgent->stop();
        // Three rounds of event processing with 10 ms sleeps, about 30 ms in all, let the agent's
        // stop work through before the agent goes.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        SPDLOG_INFO("BaseBluetoothScannerImpl: Discovery agent stopped and cleaned up");
    }
}

IScannerObserver *BaseBluetoothScannerImpl::ownerObserver() const
{
    return m_owner ? m_owner->scannerObserver() : nullptr;
}

void BaseBluetoothScannerImpl::emitEnsured(bool ok)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{}: Emit ensured {}", vaxon::qptr(this), ok);
    // A second outcome for the same request, for example a power-off after a discoverable report,
    // is dropped here.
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
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::hostModeStateChanged()");
    switch (mode) {
    // Only powered-off and discoverable modes settle an ensure; connectable and limited-inquiry
    // modes leave it pending.
    case QBluetoothLocalDevice::HostPoweredOff:
        SPDLOG_ERROR("   QBluetoothLocalDevice::HostPoweredOff, about to emit ensured(false)");
        emitEnsured(false);
        break;
    case QBluetoothLocalDevice::HostConnectable:
        SPDLOG_INFO("   QBluetoothLocalDevice::HostConnectable, doing nothing");
        break;
    case QBluetoothLocalDevice::HostDiscoverable:
        SPDLOG_INFO("   QBluetoothLocalDevice::HostDiscoverable, about to emit ensured(true)");
        emitEnsured(true);
        break;
    case QBluetoothLocalDevice::HostDiscoverableLimitedInquiry:
        SPDLOG_INFO("   QBluetoothLocalDevice::HostDiscoverableLimitedInquiry, doing nothing");
        break;
    }
}

void BaseBluetoothScannerImpl::onEnsureError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    VAXON_TRACE_SCOPE();
    using E = QBluetoothDeviceDiscoveryAgent;
    switch (error) {
    // NoError settles nothing, each listed error reports ensure failure, and any unlisted value is
    // ignored.
    case E::NoError:
        SPDLOG_WARN("BaseBluetoothScannerImpl::onEnsureError(NoError)");
        return;
    case E::InputOutputError:
        SPDLOG_ERROR("BaseBluetoothScannerImpl::onEnsureError(InputOutputError)");
        break;
    case E::PoweredOffError:
        SPDLOG_ERROR("BaseBluetoothScannerImpl::onEnsureError(PoweredOffError)");
        break;
    case E::InvalidBluetoothAdapterError:
        SPDLOG_ERROR("BaseBluetoothScannerImpl::onEnsureError(InvalidBluetoothAdapterError)");
        break;
    case E::UnsupportedPlatformError:
        SPDLOG_CRITICAL("BaseBluetoothScannerImpl::onEnsureError(UnsupportedPlatformError)");
        break;
    case E::UnsupportedDiscoveryMethod:
        SPDLOG_CRITICAL("BaseBluetoothScannerImpl::onEnsureError(UnsupportedDiscoveryMethod)");
        break;
    case E::LocationServiceTurnedOffError:
        SPDLOG_CRITICAL("BaseBluetoothScannerImpl::onEnsureError(LocationServiceTurnedOffError)");
        break;
    case E::MissingPermissionsError:
        SPDLOG_ERROR("BaseBluetoothScannerImpl::onEnsureError(MissingPermissionsError)");
        break;
    case E::UnknownError:
        SPDLOG_CRITICAL("BaseBluetoothScannerImpl::onEnsureError(UnknownError)");
        break;
    default:
        return;
    }
    emitEnsured(false);
}

// Cancelling the ensure probe reports success, not failure.
void BaseBluetoothScannerImpl::onEnsureCanceled()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::onEnsureCanceled()");
    emitEnsured(true);
}

void BaseBluetoothScannerImpl::onDiscoveryDiscovered(const QBluetoothDeviceInfo &discovered)
{
    VAXON_TRACE_SCOPE();
    QBluetoothDeviceInfo info = discovered;
    // Devices without a Low Energy configuration are skipped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    // info is a local copy, so this call may change it; a true result later forces XJ version 3.
    const bool recovery = Scanner::injectFakeDiscoveryDataForXJ3(info);
    const QByteArray data = info.manufacturerData(Advertisement::kCompanyId);
    // A device passes if it has data under the company id, or only lists that id with null data;
    // in the second case the length check below then rejects it.
    if (data.isNull() && !info.manufacturerIds().contains(Advertisement::kCompanyId))
        return;
    SPDLOG_INFO("Discovered {}", info.name());
    // Fewer than 2 bytes is logged as an error and rejected before decodeType sees the data.
    if (data.size() < 2) {
        SPDLOG_ERROR("Bad manufacturer data length {}", data.size());
        return;
    }
    Advertisement advertisement(Advertisement::decodeType(data), vaxon::Address(info.name(), info), data);
    advertisement.setDiscoveredServices(info.serviceUuids());
    if (recovery)
        advertisement.setXjVersion(3);
    // Only XJ3 advertisements reach the observer; any other is dropped silently.
    if (!advertisement.isXj3())
        return;
    if (IScannerObserver *observer = ownerObserver())
        observer->scanner_discovered(advertisement);
}

void BaseBluetoothScannerImpl::onDiscoveryCanceled()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::onDiscoveryCanceled()");
    reportScanEnd();
}

void BaseBluetoothScannerImpl::onDiscoveryFinished()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BaseBluetoothScannerImpl::onDiscoveryFinished()");
    reportScanEnd();
}

void BaseBluetoothScannerImpl::onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error error)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_ERROR("BaseBluetoothScannerImpl::onDiscoveryError(): {}", error);
    // Only UnknownError ends the scan for the observer; other errors are only logged.
    if (error == QBluetoothDeviceDiscoveryAgent::UnknownError)
        reportScanEnd();
}
