#pragma once

// Drives the running app as a person does: finds what is on the main window
// by object name or by text among the items a person can see, scrolls it into
// view and clicks it with the mouse; presses the buttons of the "Virtual
// devices" window; answers the system's PIN dialog with the PIN that window
// shows. A failed look-up tells what the window showed instead.

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <functional>
#include <memory>

class WalkDriver
{
public:
    WalkDriver(QQuickWindow *window, QWidget *virtualDevices)
        : m_window(window), m_devices(virtualDevices)
    {
        m_pinAnswerer.setInterval(50);
        QObject::connect(&m_pinAnswerer, &QTimer::timeout, [this] { answerPinDialog(); });
    }

    QQuickWindow *window() const { return m_window; }
    QString failure() const { return m_failure; }
    // A new step of the walk: what an earlier step left is not its failure.
    void beginStep() { m_failure.clear(); }

    // Every item a person can see (visible, not transparent) that matches.
    QList<QQuickItem *> seen(const std::function<bool(QQuickItem *)> &match) const
    {
        QList<QQuickItem *> found;
        collect(m_window->contentItem(), match, found);
        return found;
    }

    QQuickItem *waitFor(const QString &name, int timeoutMs = 20000)
    {
        return waitForMatch([&](QQuickItem *item) { return item->objectName() == name; },
                            QStringLiteral("\"%1\"").arg(name), timeoutMs);
    }

    // An item that shows this text (a label, or a button's own text).
    QQuickItem *waitForText(const QString &text, int timeoutMs = 20000)
    {
        return waitForMatch([&](QQuickItem *item) { return textOf(item) == text; },
                            QStringLiteral("the text \"%1\"").arg(text), timeoutMs);
    }

    QQuickItem *waitForTextStarting(const QString &text, int timeoutMs = 20000)
    {
        return waitForMatch([&](QQuickItem *item) { return textOf(item).startsWith(text); },
                            QStringLiteral("a text starting \"%1\"").arg(text), timeoutMs);
    }

    // A control by its QML type (the toolbar's back and close buttons).
    QQuickItem *waitForKind(const QString &type, int timeoutMs = 20000)
    {
        return waitForMatch([&](QQuickItem *item) { return isKind(item, type); },
                            QStringLiteral("a %1").arg(type), timeoutMs);
    }

    static bool isKind(const QObject *item, const QString &type)
    {
        const QString className = QString::fromLatin1(item->metaObject()->className());
        return className == type || className.startsWith(type + QStringLiteral("_QML"));
    }

    bool isShownText(const QString &text) const
    {
        return !seen([&](QQuickItem *item) { return textOf(item) == text; }).isEmpty();
    }

    bool isShown(const QString &name) const
    {
        return !seen([&](QQuickItem *item) { return item->objectName() == name; }).isEmpty();
    }

    static QString textOf(const QObject *item)
    {
        const QVariant text = item->property("text");
        return text.metaType() == QMetaType::fromType<QString>() ? text.toString() : QString();
    }

    // How one press went: taken by the named control, missed it (the press
    // met another control or none, or the control was made anew meanwhile:
    // a new look-up may find it), or refused by it.
    enum class Press { Taken, Missed, Refused };

    // Scrolls the item into the upper part of every flickable it sits in,
    // as a person scrolls before clicking, then clicks its middle. Only the
    // named control is ever clicked: when the press went to another control
    // (the list moved under the pointer), that press is cancelled before its
    // release, so the other control never sees a click. A control that has a
    // clicked signal must receive the click (else it is covered or disabled).
    Press pressOnce(QQuickItem *item)
    {
        if (!item) {
            // The look-up that found nothing has said what it saw instead.
            if (m_failure.isEmpty())
                m_failure = QStringLiteral("nothing to click");
            return Press::Refused;
        }
        const QPointer<QQuickItem> alive(item);
        const QString what = describe(item);
        if (!waitUntilSettled())
            return Press::Refused;
        if (!alive || !alive->isVisible()) {
            m_failure = QStringLiteral("\"%1\" went away before the click").arg(what);
            return Press::Missed;
        }
        scrollIntoView(item);
        // Lists place their rows when the window lays out its items: the
        // position is read once they stand where they are drawn.
        (void)QQuickTest::qWaitForPolish(m_window);
        if (!alive) {
            m_failure = QStringLiteral("\"%1\" went away while it was scrolled into view").arg(what);
            return Press::Missed;
        }
        // A check box is ticked on its box, not on its text (which may hold a link).
        QQuickItem *target = item;
        if (auto *indicator = item->property("indicator").value<QQuickItem *>(); indicator && indicator->isVisible())
            target = indicator;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (!QRectF(0, 0, m_window->width(), m_window->height()).contains(centre)) {
            m_failure = QStringLiteral("\"%1\" lies outside the window").arg(what);
            return Press::Refused;
        }
        std::unique_ptr<QSignalSpy> clicked;
        if (item->metaObject()->indexOfSignal("clicked()") >= 0)
            clicked = std::make_unique<QSignalSpy>(item, SIGNAL(clicked()));
        PressGuard guard(m_window, item);
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (!guard.wrongControl.isEmpty()) {
            m_failure = QStringLiteral("the press for \"%1\" met \"%2\" and was cancelled").arg(what, guard.wrongControl);
            return Press::Missed;
        }
        if (clicked && clicked->isEmpty()) {
            if (!alive) {
                m_failure = QStringLiteral("\"%1\" went away during the click").arg(what);
                return Press::Missed;
            }
            // The press fell beside the control, on what holds it: the
            // control moved since it was found.
            if (guard.pressedAround) {
                m_failure = QStringLiteral("the press for \"%1\" fell beside it").arg(what);
                return Press::Missed;
            }
            m_failure = QStringLiteral("\"%1\" did not take the click (covered or disabled)").arg(what);
            return Press::Refused;
        }
        return Press::Taken;
    }

    bool click(QQuickItem *item) { return pressOnce(item) == Press::Taken; }

    // Clicks the control that `find` looks up at the moment of each press;
    // a press that missed it looks it up again (never the same position).
    // With `opened`, the click counts once that holds: the page it opens
    // is in front.
    bool clickFound(const std::function<QQuickItem *()> &find, const std::function<bool()> &opened = {},
                    const QString &expected = {}, int openTimeoutMs = 20000)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!waitUntilSettled())
                return false;
            const Press press = pressOnce(find());
            if (press == Press::Refused)
                return false;
            if (press == Press::Missed)
                continue;
            if (!opened || QTest::qWaitFor(opened, openTimeoutMs))
                return true;
            m_failure = QStringLiteral("the click never opened %1; on screen: %2").arg(expected, onScreen());
            return false;
        }
        m_failure += QStringLiteral(" (five presses missed it)");
        return false;
    }

    // A row of a list, clicked as a person does: looked up again when the
    // list moved or made its rows again before the press reached it.
    bool clickInList(const QString &list, const QString &name, const std::function<bool()> &opened = {},
                     const QString &expected = {}, int timeoutMs = 20000)
    {
        return clickFound([&] { return waitForInList(list, name, timeoutMs); }, opened, expected);
    }
    // The same row, which opens the page named `page`.
    bool clickInList(const QString &list, const QString &name, const QString &page)
    {
        return clickInList(list, name, [&] { return isShown(page); }, QStringLiteral("\"%1\"").arg(page));
    }

    // Found once the page transitions have ended, so that a control of the
    // page going away is never the one clicked.
    bool click(const QString &name, int timeoutMs = 20000)
    {
        return clickFound([&] { return waitFor(name, timeoutMs); });
    }
    bool clickText(const QString &text, int timeoutMs = 20000)
    {
        return clickFound([&] { return waitForText(text, timeoutMs); });
    }

    // The steps a person takes on one page: it shows, then each control
    // (by object name) is clicked in turn.
    bool onPage(const QString &page, std::initializer_list<QString> controls, int timeoutMs = 20000)
    {
        if (!waitFor(page, timeoutMs))
            return false;
        for (const QString &control : controls) {
            if (!click(control))
                return false;
        }
        return true;
    }

    // An item of a list that makes its rows only near the view: the list is
    // scrolled down a half page at a time until the item shows.
    QQuickItem *waitForInList(const QString &list, const QString &name, int timeoutMs = 20000)
    {
        auto *view = waitFor(list, timeoutMs);
        if (!view)
            return nullptr;
        const auto named = [&](QQuickItem *item) { return item->objectName() == name; };
        // The list's height estimate grows as it makes rows: read it each step.
        const auto bottom = [view] {
            return view->property("originY").toReal()
                + qMax<qreal>(0, view->property("contentHeight").toReal() - view->height());
        };
        for (qreal y = view->property("originY").toReal();; y = qMin(bottom(), y + view->height() / 2)) {
            view->setProperty("contentY", y);
            QTest::qWait(0);
            if (const QList<QQuickItem *> found = seen(named); !found.isEmpty())
                return found.constFirst();
            if (y >= bottom())
                break;
        }
        return waitFor(name, 0);
    }

    // An item a person sees inside another, by object name: among the items
    // drawn in it, which rows made by a repeater or a list belong to as well.
    static QQuickItem *shownInside(QQuickItem *outer, const QString &name)
    {
        QList<QQuickItem *> found;
        collect(outer, [&](QQuickItem *item) { return item != outer && item->objectName() == name; }, found);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    // A control inside a shown item (a list row's button, a chip's area).
    bool clickInside(const QString &name, const QString &control, int timeoutMs = 20000)
    {
        return clickFound([&]() -> QQuickItem * {
            QQuickItem *outer = waitFor(name, timeoutMs);
            if (!outer)
                return nullptr;
            QQuickItem *inner = shownInside(outer, control);
            if (!inner)
                m_failure = QStringLiteral("\"%1\" has no \"%2\"").arg(name, control);
            return inner;
        });
    }

    // The stack views' page transitions have ended. A transition advances
    // with the frames the window draws, and a starved run draws few: the
    // limit only catches one that never ends.
    bool waitUntilSettled()
    {
        const bool settled = QTest::qWaitFor([&] {
            return seen([](QQuickItem *item) {
                       return item->inherits("QQuickStackView") && item->property("busy").toBool();
                   }).isEmpty();
        }, 90000);
        if (!settled)
            m_failure = QStringLiteral("a page transition never ended");
        return settled;
    }

    // What the window shows: the current page of every visible stack view.
    QString onScreen() const
    {
        QStringList pages;
        for (QQuickItem *view : seen([](QQuickItem *item) { return item->inherits("QQuickStackView"); })) {
            auto *page = view->property("currentItem").value<QQuickItem *>();
            pages << (page ? describe(page) : QStringLiteral("(empty)"));
        }
        for (QQuickItem *popup : seen([](QQuickItem *item) { return item->inherits("QQuickPopupItem"); }))
            pages << QStringLiteral("popup ") + describe(popup);
        return pages.join(QStringLiteral(" > "));
    }

    // Where the app is, for a failure: its pages and popups, and the system
    // dialogs that are open.
    QString whereNow() const
    {
        QString where = onScreen();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget != m_devices && widget->inherits("QDialog"))
                where += QStringLiteral(" | dialog \"%1\"").arg(widget->windowTitle());
        }
        return where;
    }

    // --- the "Virtual devices" window ---------------------------------------

    QWidget *deviceBox(const QString &device) const
    {
        return m_devices ? m_devices->findChild<QWidget *>(device) : nullptr;
    }

    bool press(const QString &device, const char *control)
    {
        QWidget *box = deviceBox(device);
        auto *button = box ? box->findChild<QAbstractButton *>(QString::fromLatin1(control)) : nullptr;
        if (!button) {
            m_failure = QStringLiteral("no control %1 for %2").arg(QLatin1String(control), device);
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // A switch of the window set to `on` (clicked only when it differs).
    bool setSwitch(QWidget *box, const char *control, bool on)
    {
        auto *check = box ? box->findChild<QAbstractButton *>(QString::fromLatin1(control)) : nullptr;
        if (!check) {
            m_failure = QStringLiteral("no switch %1").arg(QLatin1String(control));
            return false;
        }
        // Clicked on its box: a click on the middle of a wide check box
        // lands beside its text and toggles nothing.
        if (check->isChecked() != on)
            QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
        return check->isChecked() == on;
    }
    bool setSwitch(const QString &device, const char *control, bool on)
    {
        return setSwitch(deviceBox(device), control, on);
    }

    QString deviceLabel(const QString &device, const char *label) const
    {
        QWidget *box = deviceBox(device);
        auto *text = box ? box->findChild<QLabel *>(QString::fromLatin1(label)) : nullptr;
        return text ? text->text() : QString();
    }

    // From now on the system's PIN dialog, when it opens, gets the PIN that
    // the window shows for this device, typed in and confirmed.
    void answerPinDialogsFor(const QString &device)
    {
        m_pinDevice = device;
        m_pinAnswerer.start();
    }
    int pinDialogsAnswered() const { return m_pinDialogs; }

private:
    // Watches one click: when the press went to a control that is not the
    // named one (nor inside it, nor holding it), the press is cancelled and
    // its release kept from the window, so that control sees no click.
    class PressGuard : public QObject
    {
    public:
        PressGuard(QQuickWindow *window, QQuickItem *named) : m_window(window), m_named(named)
        {
            m_window->installEventFilter(this);
        }
        ~PressGuard() override { m_window->removeEventFilter(this); }

        QString wrongControl;
        bool pressedAround = false;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched != m_window || event->type() != QEvent::MouseButtonRelease)
                return false;
            QQuickItem *grabber = m_window->mouseGrabberItem();
            if (!grabber || !m_named || grabber == m_named || m_named->isAncestorOf(grabber))
                return false;
            // What holds the control (a list's empty area, the button around
            // a label) may take the press; it clicks nothing else.
            if (grabber->isAncestorOf(m_named)) {
                pressedAround = true;
                return false;
            }
            wrongControl = describe(grabber);
            grabber->ungrabMouse();
            return true;
        }

    private:
        QQuickWindow *m_window;
        QPointer<QQuickItem> m_named;
    };

    static void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &out)
    {
        if (!item || !item->isVisible() || item->opacity() <= 0.0)
            return;
        if (match(item))
            out << item;
        // A web page's content is drawn by the web engine's own items: none
        // is a control of ours, and their types are private to the engine
        // (the sanitizer cannot check calls on them).
        if (item->inherits("QQuickWebEngineView"))
            return;
        for (QQuickItem *child : item->childItems())
            collect(child, match, out);
    }

    static QString describe(const QQuickItem *item)
    {
        if (!item->objectName().isEmpty())
            return item->objectName();
        const QString text = textOf(item);
        return text.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : text;
    }

    QQuickItem *waitForMatch(const std::function<bool(QQuickItem *)> &match, const QString &what, int timeoutMs)
    {
        QQuickItem *found = nullptr;
        (void)QTest::qWaitFor([&] {
            const QList<QQuickItem *> items = seen(match);
            // Of a button and the label inside it showing the same text,
            // the outermost is the control a person clicks.
            found = items.isEmpty() ? nullptr : items.constFirst();
            return found != nullptr;
        }, timeoutMs);
        if (!found)
            m_failure = QStringLiteral("%1 never showed; on screen: %2").arg(what, onScreen());
        return found;
    }

    void scrollIntoView(QQuickItem *item)
    {
        for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
            if (!parent->inherits("QQuickFlickable"))
                continue;
            const QRectF inView = item->mapRectToItem(parent, item->boundingRect());
            const qreal height = parent->height();
            if (inView.top() >= 0 && inView.bottom() <= height * 2 / 3)
                continue;
            const qreal originY = parent->property("originY").toReal();
            const qreal contentHeight = parent->property("contentHeight").toReal();
            const qreal maxY = originY + qMax<qreal>(0, contentHeight - height);
            const qreal target = parent->property("contentY").toReal() + inView.top() - height / 4;
            parent->setProperty("contentY", qBound(originY, target, maxY));
            QTest::qWait(0);
        }
    }

    void answerPinDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QInputDialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            const QString pin = deviceLabel(m_pinDevice, "pin").section(QLatin1Char(' '), -1);
            auto *field = dialog->findChild<QLineEdit *>();
            if (field)
                QTest::keyClicks(field, pin);
            else
                dialog->setTextValue(pin);
            ++m_pinDialogs;
            dialog->accept();
        }
    }

    QQuickWindow *m_window;
    QWidget *m_devices;
    QString m_failure;
    QTimer m_pinAnswerer;
    QString m_pinDevice;
    int m_pinDialogs = 0;
};

// A step of the walk that must succeed, or the test stops with what went
// wrong and where the app was.
#define WALK(step) \
    do { \
        walk().beginStep(); \
        QVERIFY2((step), qPrintable(walk().failure() + QStringLiteral("\n   at: ") + walk().whereNow())); \
    } while (false)
