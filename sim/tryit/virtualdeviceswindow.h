#pragma once

#include <QList>
#include <QWidget>

namespace vaxon::sim {

class VirtualDevice;
class VirtualRadio;

// The try-it mode's control surface: for each virtual device what a person
// does with the real one: tap, double tap, a finger on the sensor, on or off
// the charger, the battery level, switched on or off, a factory reset; and
// whether it is set up.
class VirtualDevicesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualDevicesWindow(const QList<VirtualDevice *> &devices, QWidget *parent = nullptr);
    // With the host's adapter: a switch for its power, which stands in for
    // the desktop's Bluetooth settings.
    VirtualDevicesWindow(VirtualRadio &radio, const QList<VirtualDevice *> &devices, QWidget *parent = nullptr);

private:
    QWidget *controlsFor(VirtualDevice *device);
    QWidget *adapterControls(VirtualRadio &radio);
};

} // namespace vaxon::sim
