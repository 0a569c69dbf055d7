#pragma once

#include "bluetooth/scanner.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>

#include <memory>

namespace vaxon::platform {
class LocalAdapter;
}

// Common base of the scanner back ends. A back end is owned by a facade
// scanner (also its QObject parent) and reports to that owner's observer,
// never to one of its own.
class BaseBluetoothScannerImpl : public Scanner
{
    Q_OBJECT

public:
    explicit BaseBluetoothScannerImpl(Scanner *owner);
    ~BaseBluetoothScannerImpl() override;

protected slots:
    virtual void hostModeStateChanged(QBluetoothLocalDevice::HostMode mode);
    void onEnsureError(QBluetoothDeviceDiscoveryAgent::Error error);
    void onEnsureCanceled();
    virtual void onDiscoveryDiscovered(const QBluetoothDeviceInfo &info);
    virtual void onDiscoveryCanceled();
    virtual void onDiscoveryFinished();
    virtual void onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error error);

protected:
    virtual void emitEnsured(bool ok);
    // The end of a scan: a default Advertisement (type None) to the observer.
    void reportScanEnd();
    IScannerObserver *ownerObserver() const;

    Scanner *m_owner;
    vaxon::platform::LocalAdapter *m_localDevice; // child of this object
    QBluetoothDeviceDiscoveryAgent *m_discoveryAgent = nullptr;
    bool m_ensurePending = false;
};
