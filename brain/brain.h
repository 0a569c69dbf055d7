#pragma once

#include <QObject>

class App;
class Status;
namespace vaxon {
class Ring;
class Watchdog;
} // namespace vaxon

// Bundles the core objects that controllers are built from, and steers the
// automatic log upload and the watchdog when the application's state changes.
class Brain : public QObject
{
    Q_OBJECT
public:
    Brain(Status &status, vaxon::Ring &ring, App &app, vaxon::Watchdog &watchdog);
    ~Brain() override;

    static Brain *instance();

    // The primary ring.
    vaxon::Ring &ring() const { return m_ring; }

public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    vaxon::Watchdog &m_watchdog;
    Status &m_status;
    vaxon::Ring &m_ring;
    App &m_app;
};
