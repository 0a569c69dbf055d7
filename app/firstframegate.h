#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;

// Holds back what the first page does not show (the font faces it does not
// use, the window background's pictures) until the main window has drawn its
// first frame, so that the window appears sooner and the start uses less
// memory. Start-up hands it to the pages as the root-context object
// "firstFrameGate"; pages made without it (a test's window, say) load
// everything at once. It also tells when the start has drawn its first page:
// the page that follows the welcome (the splash page's first two seconds),
// where the start's own work on the window ends.
class FirstFrameGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY opened)

public:
    // The process-wide gate, a child of the application object; null before
    // the application object exists and after it has gone.
    static FirstFrameGate *instance();

    bool isOpen() const { return m_open; }

    // Before the window is loaded: what waits for the first frame waits.
    void close();
    // Opens once the window has drawn its first frame; at once when there is
    // no window (it failed to load), so that nothing waits for ever.
    void openAfterFirstFrameOf(QQuickWindow *window);
    void open();

signals:
    void opened();
    // Once after each opening: the first page is on the screen (at once
    // when the window has no page stack, or there is no window).
    void firstPageShown();

private:
    explicit FirstFrameGate(QObject *parent);

    void watchForFirstPage();

    bool m_open = true;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_pageWatch;
    QMetaObject::Connection m_busyWatch;
};
