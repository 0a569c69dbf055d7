#include "firstframegate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>

FirstFrameGate::FirstFrameGate(QObject *parent)
    : QObject(parent)
{
}

FirstFrameGate *FirstFrameGate::instance()
{
    // Goes with the application object; a later application object (tests
    // make several in one process) gets a fresh, open gate.
    static QPointer<FirstFrameGate> gate;
    if (!gate && QCoreApplication::instance())
        gate = new FirstFrameGate(QCoreApplication::instance());
    return gate.data();
}

void FirstFrameGate::close()
{
    m_open = false;
}

void FirstFrameGate::openAfterFirstFrameOf(QQuickWindow *window)
{
    if (m_open)
        return;
    if (!window) {
        open();
        return;
    }
    // The frame may be swapped on the render thread: the gate opens on its
    // own thread, once that frame is on the screen.
    connect(window, &QQuickWindow::frameSwapped, this, &FirstFrameGate::open,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // A platform that exposes the window while it loads may have drawn the
    // first frame already, and a still page draws no other: ask for one more
    // (it costs nothing when the first is yet to come).
    window->update();
}

void FirstFrameGate::open()
{
    if (m_open)
        return;
    m_open = true;
    emit opened();
}
