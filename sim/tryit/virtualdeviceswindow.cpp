/*
 * Builds the window through which a person acts on virtual devices. It holds one group box per
 * device from controlsFor, stacked top to bottom, and the radio-taking constructor adds an adapter
 * box on top. Each control calls straight into its VirtualDevice or VirtualRadio, while
 * stateChanged and hostModeChanged signals flow back to refresh the labels and switches. Handlers
 * hold their target through a QPointer and do nothing once it is gone. Widgets get fixed object
 * names, and each box is named after its device, which tells the repeated child names apart.
 */
#include "tryit/virtualdeviceswindow.h"

#include "devices/ringprotocolresponder.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "devices/virtualupdatebootloader.h"
#include "logging.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace vaxon::sim {

VirtualDevicesWindow::VirtualDevicesWindow(const QList<VirtualDevice *> &devices, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("virtualDevicesWindow"));
    setWindowTitle(tr("Virtual devices"));
    auto *layout = new QVBoxLayout(this);
    for (VirtualDevice *device : devices)
        layout->addWidget(controlsFor(device));
    layout->addStretch();
    // Beside the app's window rather than over it.
    move(440, 0);
    resize(300, 520);
}

VirtualDevicesWindow::VirtualDevicesWindow(VirtualRadio &radio, const QList<VirtualDevice *> &devices, QWidget *parent)
    : VirtualDevicesWindow(devices, parent)
{
    // This delegates to the device-only constructor, then inserts at index 0 so the adapter box
    // sits above every device box. The cast holds because that constructor installed a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, adapterControls(radio));
}

QWidget *VirtualDevicesWindow::adapterControls(VirtualRadio &radio)
{
    auto *box = new QGroupBox(tr("This computer"));
    box->setObjectName(QStringLiteral("adapter"));
    auto *layout = new QVBoxLayout(box);
    auto *power = new QCheckBox(tr("Bluetooth on"));
    power->setObjectName(QStringLiteral("adapterPower"));
    power->setChecked(radio.isPoweredOn());
    layout->addWidget(power);
    // Guards the toggled handler, so the switch does nothing once the radio is destroyed.
    QPointer<VirtualRadio> target(&radio);
    connect(power, &QCheckBox::toggled, this, [target](bool on) {
        if (!target)
            return;
        SPDLOG_INFO("Virtual devices: adapter switched {}", on ? "on" : "off");
        target->setHostMode(on ? QBluetoothLocalDevice::HostConnectable : QBluetoothLocalDevice::HostPoweredOff);
    });
    // Follows the adapter also when the app powers it on.
    connect(&radio, &VirtualRadio::hostModeChanged, power, [power](QBluetoothLocalDevice::HostMode mode) {
        power->setChecked(mode != QBluetoothLocalDevice::HostPoweredOff);
    });
    return box;
}

QWidget *VirtualDevicesWindow::controlsFor(VirtualDevice *device)
{
    // Any model other than Ring is labelled a stick.
    const QString kind = device->model() == VirtualDevice::Model::Ring ? tr("Ring") : tr("Stick");
    auto *box = new QGroupBox(QStringLiteral("%1 %2").arg(kind, device->name()));
    box->setObjectName(device->name());
    auto *layout = new QVBoxLayout(box);
    // Every handler below shares this pointer and checks it first, so a device destroyed while the
    // window lives turns its controls into no-ops.
    QPointer<VirtualDevice> target(device);

    // What the device shows: the PIN on its label, for the system's pairing
    // dialog, and its light.
    auto *pin = new QLabel(tr("PIN %1").arg(device->pin()));
    pin->setObjectName(QStringLiteral("pin"));
    pin->setTextFormat(Qt::PlainText);
    pin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(pin);
    auto *light = new QLabel(tr("Light: %1").arg(device->light()));
    light->setObjectName(QStringLiteral("light"));
    light->setTextFormat(Qt::PlainText);
    layout->addWidget(light);
    // Used for the first text and on every state change, so both show the same words.
    const auto setUpText = [](const VirtualDevice *d) {
        return d->isSetUp() ? tr("Set up") : tr("New: not set up");
    };
    auto *setUp = new QLabel(setUpText(device));
    setUp->setObjectName(QStringLiteral("setUpState"));
    setUp->setTextFormat(Qt::PlainText);
    layout->addWidget(setUp);
    // The label is the context object, so the connection ends with it. The PIN, light and set-up
    // state are all reread from the device on any change.
    connect(device, &VirtualDevice::stateChanged, light, [target, light, pin, setUp, setUpText] {
        if (!target)
            return;
        light->setText(tr("Light: %1").arg(target->light()));
        pin->setText(tr("PIN %1").arg(target->pin()));
        setUp->setText(setUpText(target.data()));
    });

    auto *buttons = new QHBoxLayout;
    auto *tap = new QPushButton(tr("Tap"));
    tap->setObjectName(QStringLiteral("tap"));
    auto *doubleTap = new QPushButton(tr("Double tap"));
    doubleTap->setObjectName(QStringLiteral("doubleTap"));
    auto *touch = new QPushButton(tr("Touch the sensor"));
    touch->setObjectName(QStringLiteral("touchSensor"));
    buttons->addWidget(tap);
    buttons->addWidget(doubleTap);
    buttons->addWidget(touch);
    layout->addLayout(buttons);
    connect(touch, &QPushButton::clicked, this, [target] {
        if (!target)
            return;
        SPDLOG_INFO("Virtual devices: sensor touch on {}", target->name());
        target->touchSensor();
    });
    connect(tap, &QPushButton::clicked, this, [target] {
        if (!target)
            return;
        SPDLOG_INFO("Virtual devices: tap on {}", target->name());
        target->tap();
    });
    connect(doubleTap, &QPushButton::clicked, this, [target] {
        if (!target)
            return;
        SPDLOG_INFO("Virtual devices: double tap on {}", target->name());
        target->doubleTap();
    });

    // A touch the sensor cannot use (a smudged or misplaced finger): the
    // image the device is waiting for is rejected and not counted.
    if (device->protocolResponderAs<RingProtocolResponder>()) {
        // Shown only for devices whose protocol responder is a RingProtocolResponder. The click
        // handler looks the responder up again, since the device may be gone by then.
        auto *badTouch = new QPushButton(tr("Touch badly (image rejected)"));
        badTouch->setObjectName(QStringLiteral("badTouch"));
        layout->addWidget(badTouch);
        connect(badTouch, &QPushButton::clicked, this, [target] {
            auto *responder = target ? target->protocolResponderAs<RingProtocolResponder>() : nullptr;
            if (!responder)
                return;
            SPDLOG_INFO("Virtual devices: unusable sensor touch on {}", target->name());
            // Only the image being taken is spoiled, never a later one.
            if (responder->holdsRequest())
                ++responder->state().rejectImages;
            // The touch is sent either way, so with no request held the bad touch acts as an
            // ordinary one.
            target->touchSensor();
        });
    }

    // Back to its factory state, as the device's own reset leaves it: not
    // set up, no fingerprints, no bond.
    auto *reset = new QPushButton(tr("Make new (factory reset)"));
    reset->setObjectName(QStringLiteral("factoryReset"));
    layout->addWidget(reset);
    connect(reset, &QPushButton::clicked, this, [target] {
        if (!target)
            return;
        SPDLOG_INFO("Virtual devices: factory reset of {}", target->name());
        target->factoryReset();
    });

    // A ring with an update bootloader can be sent into its recovery loader
    // (what a firmware that no longer starts leaves), for the app's recovery.
    if (device->findChild<VirtualUpdateBootloader *>()) {
        auto *recovery = new QPushButton(tr("Restart into recovery loader"));
        recovery->setObjectName(QStringLiteral("recoveryLoader"));
        layout->addWidget(recovery);
        connect(recovery, &QPushButton::clicked, this, [target] {
            // The bootloader is looked up at click time rather than captured, so a device that no
            // longer has one is skipped.
            auto *bootloader = target ? target->findChild<VirtualUpdateBootloader *>() : nullptr;
            if (!bootloader)
                return;
            SPDLOG_INFO("Virtual devices: {} restarts into its recovery loader", target->name());
            bootloader->restartIntoRecovery();
        });
    }

    // Makes a check box whose toggles call apply with the live device, and returns the box so a
    // caller can keep it in sync. It captures the layout by reference, so it is only used while
    // this function runs.
    auto addSwitch = [&](const QString &name, const QString &label, bool on, auto apply) {
        auto *check = new QCheckBox(label);
        check->setObjectName(name);
        check->setChecked(on);
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [target, apply](bool checked) {
            if (target)
                apply(target.data(), checked);
        });
        return check;
    };
    addSwitch(QStringLiteral("finger"), tr("Finger on the sensor"), device->fingerOnSensor(),
              [](VirtualDevice *d, bool on) { d->setFingerOnSensor(on); });
    addSwitch(QStringLiteral("charger"), tr("On the charger"), device->onCharger(),
              [](VirtualDevice *d, bool on) { d->setOnCharger(on); });
    const auto switchedOn = [](const VirtualDevice *d) { return d->isPoweredOn() && d->isAdvertising(); };
    // Switched on means both powered and advertising. The initial state and the toggle treat the
    // pair as one, so a device that is powered but not advertising shows as off.
    QCheckBox *power = addSwitch(QStringLiteral("power"), tr("Switched on"), switchedOn(device),
                                 [](VirtualDevice *d, bool on) {
        // Switched off: silent on the air and any open link goes down.
        // Switched on: also a device that powered itself off (shipping mode).
        d->setPoweredOn(on);
        d->setAdvertising(on);
        if (!on) {
            if (auto *server = d->gattServerAs<VirtualGattServer>(); server && server->isConnected())
                server->dropLink();
        }
    });
    // Follows the device when it switches itself off.
    connect(device, &VirtualDevice::stateChanged, power, [target, power, switchedOn] {
        // The switch changes only on a mismatch, and with its signals blocked. Otherwise
        // setChecked would fire toggled, and the handler above would write the state back: a
        // device that powered itself off would be switched off again and lose its link.
        if (target && power->isChecked() != switchedOn(target.data())) {
            const QSignalBlocker quiet(power);
            power->setChecked(switchedOn(target.data()));
        }
    });

    // The events the ring announces in its advertisement.
    const auto addEventSwitch = [&](const QString &name, const QString &label, int bit) {
        // Each switch owns one bit of the event mask and leaves the others alone: with bits 3 set,
        // clearing battery low (2) gives 3 & ~2 = 1. Each box starts from the bits read when the
        // window is built.
        addSwitch(name, label, device->eventBits() & bit, [bit](VirtualDevice *d, bool on) {
            d->setEventBits(on ? (d->eventBits() | bit) : (d->eventBits() & ~bit));
        });
    };
    addEventSwitch(QStringLiteral("event.shuttingDown"), tr("Announces: shutting down"), 1);
    addEventSwitch(QStringLiteral("event.batteryLow"), tr("Announces: battery low"), 2);
    addEventSwitch(QStringLiteral("event.badCharging"), tr("Announces: bad charging current"), 4);

    auto *batteryRow = new QHBoxLayout;
    auto *batteryLabel = new QLabel(tr("Battery %1 %").arg(device->batteryLevel()));
    auto *battery = new QSlider(Qt::Horizontal);
    battery->setObjectName(QStringLiteral("battery"));
    battery->setRange(0, 100);
    battery->setValue(device->batteryLevel());
    batteryRow->addWidget(batteryLabel);
    batteryRow->addWidget(battery);
    layout->addLayout(batteryRow);
    // The label follows the slider even when the device is gone, and only the device update needs
    // the guard. The 0 to 100 range is the percentage shown.
    connect(battery, &QSlider::valueChanged, this, [target, batteryLabel](int percent) {
        batteryLabel->setText(tr("Battery %1 %").arg(percent));
        if (target)
            target->setBatteryLevel(percent);
    });
    return box;
}

} // namespace vaxon::sim
