#pragma once

#include <QList>
#include <QWidget>

namespace vaxon::sim {

class VirtualDevice;

// The try-it mode's control surface: for each virtual device what a person
// does with the real one: tap, double tap, a finger on the sensor, on or off
// the charger, the battery level, switched on or off.
class VirtualDevicesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualDevicesWindow(const QList<VirtualDevice *> &devices, QWidget *parent = nullptr);

private:
    QWidget *controlsFor(VirtualDevice *device);
};

} // namespace vaxon::sim
