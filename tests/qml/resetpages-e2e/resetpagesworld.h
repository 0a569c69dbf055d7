#pragma once

// The device-care pages' world for the "resetpages-e2e" area: the virtual
// radio with the virtual ring (and a second ring on demand), the real
// scanner, channel, registry, application, brain and reset controller, as
// the app builds them. prepare() builds it afresh for each test and publishes
// "app", "ring", "resetController" and "bluetoothStateManager"; the
// shipping-mode page makes its own controller on the brain's primary ring.

#include <QObject>
#include <QStringList>

#include <memory>

class ResetPagesWorld : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *virtualRing READ virtualRing)

public:
    explicit ResetPagesWorld(QObject *parent = nullptr);
    ~ResetPagesWorld() override;

    QObject *virtualRing() const;
    // The virtual ring's id in a device list.
    Q_INVOKABLE QString virtualRingId() const;

    // A fresh world with that many paired rings (0, 1 or 2), each set up,
    // bonded and on its charger; the registry's first ring is active.
    Q_INVOKABLE void prepare(int pairedRings);
    // The next answer of the ring to the reset ("reset") or power-off
    // ("system") request: "refuse", "silence" or "drop".
    Q_INVOKABLE void injectFault(const QString &fault, const QString &package);
    Q_INVOKABLE int requestCount(const QString &package) const;
    // The system never answers the unpair after the reset, and the flow's
    // grace for its answer is far away.
    Q_INVOKABLE void holdSystemUnpair();
    // The ring's request deadlines have passed (the codec's clock an hour on).
    Q_INVOKABLE void passRequestDeadlines();
    Q_INVOKABLE int deviceCount() const;
    Q_INVOKABLE bool isPaired() const;
    Q_INVOKABLE bool ringIsSetUp(int index) const;
    // The ring model's keys in the app state store, as sqlite3 lists them.
    Q_INVOKABLE QStringList storedDeviceKeys() const;
    Q_INVOKABLE QString storedDeviceId(int index) const;

private:
    struct State;
    void publish();
    std::unique_ptr<State> m_state;
};
