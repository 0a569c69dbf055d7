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

    // Scrolls the item into the upper part of every flickable it sits in,
    // as a person scrolls before clicking, then clicks its middle. A control
    // that has a clicked signal must receive the click (else something
    // covers it, or it is disabled).
    bool click(QQuickItem *item)
    {
        if (!item) {
            m_failure = QStringLiteral("nothing to click");
            return false;
        }
        const QPointer<QQuickItem> alive(item);
        const QString what = describe(item);
        if (!waitUntilSettled())
            return false;
        if (!alive || !alive->isVisible()) {
            m_failure = QStringLiteral("\"%1\" went away before the click").arg(what);
            return false;
        }
        scrollIntoView(item);
        // A check box is ticked on its box, not on its text (which may hold a link).
        QQuickItem *target = item;
        if (auto *indicator = item->property("indicator").value<QQuickItem *>(); indicator && indicator->isVisible())
            target = indicator;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        if (!QRectF(0, 0, m_window->width(), m_window->height()).contains(centre)) {
            m_failure = QStringLiteral("\"%1\" lies outside the window").arg(describe(item));
            return false;
        }
        std::unique_ptr<QSignalSpy> clicked;
        if (item->metaObject()->indexOfSignal("clicked()") >= 0)
            clicked = std::make_unique<QSignalSpy>(item, SIGNAL(clicked()));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (clicked && clicked->isEmpty()) {
            // Events run between the press and the release: a list whose rows
            // are made again (its data changed) drops the pressed row.
            m_failure = alive ? QStringLiteral("\"%1\" did not take the click (covered or disabled)").arg(what)
                              : QStringLiteral("\"%1\" went away during the click").arg(what);
            return false;
        }
        return true;
    }

    // A row of a list, clicked as a person does: when the list makes its rows
    // again while the row is pressed (its data arrived late on a busy
    // machine), the person presses the new row.
    bool clickInList(const QString &list, const QString &name, int timeoutMs = 20000)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitUntilSettled())
                return false;
            QQuickItem *found = waitForInList(list, name, timeoutMs);
            const QPointer<QQuickItem> row(found);
            if (click(found))
                return true;
            // Not in the list, or there and refusing the click: no new try.
            if (!found || row)
                return false;
        }
        return false;
    }

    // Found once the page transitions have ended, so that a control of the
    // page going away is never the one clicked.
    bool click(const QString &name, int timeoutMs = 20000)
    {
        return waitUntilSettled() && click(waitFor(name, timeoutMs));
    }
    bool clickText(const QString &text, int timeoutMs = 20000)
    {
        return waitUntilSettled() && click(waitForText(text, timeoutMs));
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
        if (!waitUntilSettled())
            return false;
        QQuickItem *outer = waitFor(name, timeoutMs);
        if (!outer)
            return false;
        QQuickItem *inner = shownInside(outer, control);
        if (!inner) {
            m_failure = QStringLiteral("\"%1\" has no \"%2\"").arg(name, control);
            return false;
        }
        return click(inner);
    }

    // The stack views' page transitions have ended.
    bool waitUntilSettled()
    {
        const bool settled = QTest::qWaitFor([&] {
            return seen([](QQuickItem *item) {
                       return item->inherits("QQuickStackView") && item->property("busy").toBool();
                   }).isEmpty();
        }, 10000);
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

// A step of the walk that must succeed, or the test stops with what the
// window showed.
#define WALK(step) QVERIFY2((step), qPrintable(walk().failure()))
