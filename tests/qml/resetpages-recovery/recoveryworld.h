#pragma once

// The recovery page's world for the "resetpages-recovery" area: a virtual
// ring left in its recovery loader by a power loss during a bootloader swap,
// the local release service with the fixture catalogue, the simulated
// Bluetooth platform and the real application objects. The page makes its
// own recovery controller; prepareController() points that controller's
// uploader at the ring model and gives it the short delays of the tests.

#include <QObject>
#include <QStringList>

#include <memory>

class RecoveryWorld : public QObject
{
    Q_OBJECT

public:
    explicit RecoveryWorld(QObject *parent = nullptr);
    ~RecoveryWorld() override;

    // The ring back in its recovery loader and a fresh release service.
    Q_INVOKABLE bool prepare();
    Q_INVOKABLE bool ringInRecovery() const;
    Q_INVOKABLE void prepareController(QObject *controller);
    // The next metadata request of the bootloader channel fails with a 404.
    Q_INVOKABLE void failNextMetadata();
    // The erase never drops the link, so the bootloader stage fails once.
    Q_INVOKABLE void failNextBootloaderStage(bool fail);
    Q_INVOKABLE QStringList releaseLog() const;
    Q_INVOKABLE void setAdapterOn(bool on);
    Q_INVOKABLE QString firmwareOnRing() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
