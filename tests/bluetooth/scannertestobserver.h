/*
 * Helpers for scanner tests. ScannerTestObserver keeps every scanner callback in public lists and
 * a counter for later assertions, and found and scanEnds filter those records. SimulatedWorld
 * installs a simulated Bluetooth platform, driven by a virtual radio, for its own lifetime and
 * uninstalls it on destruction.
 */
#pragma once

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/scanner.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/virtualradio.h"

#include <QList>
#include <QObject>

// Records every report of a scanner.
class ScannerTestObserver : public QObject, public IScannerObserver
{
    Q_OBJECT
public:
    void scanner_ensured(bool ok) override { ensured.append(ok); }
    void scanner_discovered(const Advertisement &advertisement) override { discovered.append(advertisement); }
    void scanner_discoverCanceled() override { ++canceled; }

    QList<Advertisement> found(const QString &name) const
    {
        QList<Advertisement> result;
        for (const Advertisement &ad : discovered) {
            if (ad.getAddress().name() == name)
                result.append(ad);
        }
        return result;
    }
    // Counts the recorded advertisements of type None, whatever their address.
    int scanEnds() const
    {
        int count = 0;
        for (const Advertisement &ad : discovered)
            count += ad.type() == Advertisement::Type::None ? 1 : 0;
        return count;
    }

    QList<bool> ensured;
    QList<Advertisement> discovered;
    int canceled = 0;
};

// The virtual radio installed as the Bluetooth platform for one test.
struct SimulatedWorld
{
    SimulatedWorld() { vaxon::platform::BluetoothPlatform::install(&platform); }
    ~SimulatedWorld() { vaxon::platform::BluetoothPlatform::install(nullptr); }

    vaxon::sim::VirtualRadio radio;
    // Declared after radio because it is built from it, and members are initialised in declaration
    // order.
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
};
