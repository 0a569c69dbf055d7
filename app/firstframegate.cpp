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
    m_window = window;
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
    watchForFirstPage();
}

namespace {

// The main window's page stack shows its first page: not the welcome (the
// splash page in its "Startup" state), and no page on its way in.
bool showsFirstPage(const QObject &stack)
{
    if (stack.property("busy").toBool())
        return false;
    const auto *page = stack.property("currentItem").value<QObject *>();
    return page
           && !(page->objectName() == QLatin1String("splashScreen")
                && page->property("state").toString() == QLatin1String("Startup"));
}

} // namespace

// Looked at after each frame the window draws: a page is shown once a frame
// drawn with it in place is on the screen (the pages' texts are translated
// when the page is made).
void FirstFrameGate::watchForFirstPage()
{
    QQuickWindow *window = m_window.data();
    m_window.clear();
    QObject::disconnect(m_pageWatch);
    QObject::disconnect(m_busyWatch);
    QPointer<QObject> stack = window ? window->findChild<QObject *>(QStringLiteral("applicationStackView")) : nullptr;
    if (!stack) {
        emit firstPageShown();
        return;
    }
    m_pageWatch = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, stack] {
            if (stack && !showsFirstPage(*stack))
                return;
            QObject::disconnect(m_pageWatch);
            QObject::disconnect(m_busyWatch);
            emit firstPageShown();
        },
        Qt::QueuedConnection);
    // A frame follows each change of the stack's transitions, and one is
    // asked for now (the window may be still already).
    m_busyWatch = connect(stack.data(), SIGNAL(busyChanged()), window, SLOT(update()));
    window->update();
}
