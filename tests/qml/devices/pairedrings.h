#pragma once

#include "../../support/idlelinks.h"
#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "devicemanager.h"

#include <QObject>

// A DeviceManager over an empty store for the paired-devices list tests; the
// pages see it as they will see the application's one.
class PairedRings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DeviceManager *manager READ manager CONSTANT)

public:
    explicit PairedRings(QObject *parent = nullptr);
    ~PairedRings() override;

    DeviceManager *manager() const { return m_manager.get(); }

    // A paired ring with that name and serial number, as pairing leaves it.
    Q_INVOKABLE void pair(const QString &name, const QString &serialNumber);
    // Lets the ring at that row see an advertisement with the battery level.
    Q_INVOKABLE void advertiseBattery(int row, int level);
    // The ring at that row went quiet a minute ago; its state decays now.
    Q_INVOKABLE void goQuiet(int row);
    // Removes every device.
    Q_INVOKABLE void clear();

private:
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    std::unique_ptr<DeviceManager> m_manager;
};
