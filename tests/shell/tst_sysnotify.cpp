/*
 * Tests the notification library: how ids are numbered, how notification values are copied, the
 * property-change signals seen from QML, button groups that lock once registered, how action
 * events reach a notification's callback, the desktop back end running with no system tray, and
 * the permission request. initTestCase makes one LogCapture the default spdlog logger, and init
 * empties it before each test, so logged() counts only the current test's lines. Numeric ids are
 * counted for the whole process, so the numbers checked in idsAreNumberedByFirstSight hold only if
 * it is the first test to assign ids.
 */
#include "logcapture.h"

#include <spdlog/spdlog.h>
#include "sysnotify/notification.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <stdexcept>

using namespace SysNotify;

// Notification values, their QML objects and the desktop back end (on a
// session without a system tray, as the tests run).
class TestSysNotify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The capture is shared by every test, so clearing it here makes each test's log counts start
    // from zero.
    void init() { m_capture->clear(); }
    void idsAreNumberedByFirstSight();
    void valuesShareUntilModified();
    void progressAndChangeSignals();
    void frozenButtonGroupRefusesChanges();
    void destroyedButtonGroupClearsTheNotification();
    void actionEventsCallTheCallbackForKnownActionsOnly();
    void withoutTrayNothingIsShownAndTheNotificationIsKept();
    void permissionArrivesOnALaterTurn();
    void logForms();

private:
    // Counts only lines equal to text, so a line that merely contains text counts 0 and a message
    // logged twice counts 2.
    int logged(const std::string &text) const;
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
};

void TestSysNotify::initTestCase()
{
    // The logger writes only to the capture sink; as the default logger it receives the library's
    // spdlog calls.
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    spdlog::set_default_logger(logger);
}

int TestSysNotify::logged(const std::string &text) const
{
    int count = 0;
    for (const auto &line : m_capture->texts())
        count += line == text ? 1 : 0;
    return count;
}

void TestSysNotify::idsAreNumberedByFirstSight()
{
    // Both default notifications carry "AppDefault", which is the first id seen in the process, so
    // it gets number 1.
    Notification first;
    Notification second;
    QCOMPARE(first.notificationId(), QStringLiteral("AppDefault"));
    QCOMPARE(first.numericId(), 1);
    QCOMPARE(second.numericId(), 1);
    // "OTA" has not been seen yet, so it takes the next number, 2, and logs that once; giving
    // "OTA" to the second notification reuses 2 and logs nothing, so the count below is 1.
    first.setNotificationId(QStringLiteral("OTA"));
    QCOMPARE(first.numericId(), 2);
    second.setNotificationId(QStringLiteral("OTA"));
    QCOMPARE(second.numericId(), 2);
    // The free function assignId uses the same counter, so the next new id gets 3.
    QCOMPARE(assignId(QStringLiteral("BatteryUpdate")), 3);
    QCOMPARE(logged("Notification ID OTA assigned 2"), 1);
    QCOMPARE(logged("Notification ID BatteryUpdate assigned 3"), 1);
}

void TestSysNotify::valuesShareUntilModified()
{
    Notification original;
    original.setTitle(QStringLiteral("Update"));
    // Changing the copy's title must leave the original unchanged.
    Notification copy = original;
    copy.setTitle(QStringLiteral("Changed"));
    QCOMPARE(original.title(), QStringLiteral("Update"));
    QCOMPARE(copy.title(), QStringLiteral("Changed"));

    copy.setOngoing(3);
    copy.setProgress(10, 5, false);
    // reset empties the title, sets ongoing to 0, removes the progress and puts the id back to
    // "AppDefault".
    copy.reset();
    QCOMPARE(copy.title(), QString());
    QCOMPARE(copy.ongoing(), 0);
    QVERIFY(!copy.containsProgress());
    QCOMPARE(copy.notificationId(), QStringLiteral("AppDefault"));

    NotificationButtons a(QStringLiteral("g"));
    NotificationButtons b = a;
    QCOMPARE(a, b);
    b.setButtonList({QStringLiteral("Yes")});
    QVERIFY(a != b);
    // In the same group, an empty button list orders before a list holding "Yes".
    QVERIFY(a < b);
    QCOMPARE(b.buttonCount(), 1);
}

void TestSysNotify::progressAndChangeSignals()
{
    NotificationObject object;
    QSignalSpy changed(&object, &NotificationObject::notificationChanged);
    QVERIFY(!object.containsProgress());
    QCOMPARE(object.maxProgress(), 0);
    // Removing progress when there is none emits no change signal.
    object.removeProgress();
    QCOMPARE(changed.count(), 0);

    object.setProgress(100, 42, false);
    // Reading through property() checks that the values are Qt properties, as QML reads them.
    QCOMPARE(object.property("maxProgress").toInt(), 100);
    QCOMPARE(object.property("currentProgress").toInt(), 42);
    QCOMPARE(object.property("containsProgress").toBool(), true);
    QCOMPARE(changed.count(), 1);

    object.setProperty("title", QStringLiteral("T"));
    object.setProperty("title", QStringLiteral("T"));
    // The second identical title emits nothing, so the count goes only from 1 to 2.
    QCOMPARE(changed.count(), 2);
    const QImage icon(4, 4, QImage::Format_ARGB32);
    object.setCustomIcon(icon);
    object.setCustomIcon(icon);
    // Both calls emit even though the image is the same, so the count goes from 2 to 4.
    QCOMPARE(changed.count(), 4);
}

void TestSysNotify::frozenButtonGroupRefusesChanges()
{
    NotificationButtonsObject group;
    QSignalSpy registered(&group, &NotificationButtonsObject::buttonsRegistered);
    group.setProperty("groupName", QStringLiteral("ota_btns"));
    group.setProperty("buttonList", QStringList{QStringLiteral("Later")});
    group.setProperty("buttonActions", QStringList{QStringLiteral("later")});
    // Properties set before registration are accepted; registerGroup emits buttonsRegistered once.
    group.registerGroup();
    QCOMPARE(registered.count(), 1);
    // The expected text has no closing parenthesis; it must equal the logged line exactly.
    QCOMPARE(logged("Registered NotificationButtons(Group=ota_btns, Buttons=Later Actions=later"), 1);

    // Once registered the group refuses changes: buttonCount stays 1 and a warning is logged. A
    // second registerGroup emits nothing and logs again.
    group.setProperty("buttonList", QStringList{QStringLiteral("Later"), QStringLiteral("Now")});
    QCOMPARE(group.property("buttonCount").toInt(), 1);
    QCOMPARE(logged("Trying to modify immutable group ota_btns"), 1);
    group.registerGroup();
    QCOMPARE(registered.count(), 1);
    QCOMPARE(logged("Group registration called again on ota_btns"), 1);
}

void TestSysNotify::destroyedButtonGroupClearsTheNotification()
{
    NotificationObject object;
    auto *group = new NotificationButtonsObject;
    // The internal setters are used on a group that has not been registered.
    group->setButtonActionsInternal({QStringLiteral("bring-back")});
    // Linking the group gives the object an action callback and copies the group's actions into
    // its buttons.
    object.setNotificationButtonObject(group);
    QVERIFY(object.actionCallback());
    QCOMPARE(object.buttons().buttonActions(), QStringList{QStringLiteral("bring-back")});

    // A group registered after linking brings its latest value.
    group->setButtonListInternal({QStringLiteral("Bring back")});
    group->registerGroup();
    QCOMPARE(object.buttons().buttonList(), QStringList{QStringLiteral("Bring back")});

    // Deleting the group makes the object drop its reference, its callback and the copied actions.
    delete group;
    QVERIFY(!object.property("notificationButtons").value<QObject *>());
    QVERIFY(!object.actionCallback());
    QCOMPARE(object.buttons().buttonActions(), QStringList());
}

void TestSysNotify::actionEventsCallTheCallbackForKnownActionsOnly()
{
    NotificationManager *manager = NotificationManager::instance();
    Notification notification;
    NotificationButtons buttons(QStringLiteral("g"));
    buttons.setButtonActions({QStringLiteral("bring-back"), QStringLiteral("explode")});
    notification.setButtons(buttons);
    QStringList calls;
    // The callback adds to calls by reference, and throws for "explode" so the test can check how
    // exceptions are handled.
    notification.setActionCallback([&](const QString &action) {
        if (action == QLatin1String("explode"))
            throw std::runtime_error("boom");
        calls << action;
    });

    NotificationActionEvent known(notification, QStringLiteral("bring-back"));
    QCoreApplication::sendEvent(manager, &known);
    // Actions are matched case by case, so "Bring-Back" does not call the callback; "other" is not
    // in the action list and does not call it either.
    NotificationActionEvent wrongCase(notification, QStringLiteral("Bring-Back"));
    QCoreApplication::sendEvent(manager, &wrongCase);
    NotificationActionEvent unknown(notification, QStringLiteral("other"));
    QCoreApplication::sendEvent(manager, &unknown);
    QCOMPARE(calls, QStringList{QStringLiteral("bring-back")});

    NotificationActionEvent throwing(notification, QStringLiteral("explode"));
    // sendEvent still returns true although the callback throws; the manager logs the message
    // together with the action and the notification's log string.
    QVERIFY(QCoreApplication::sendEvent(manager, &throwing));
    QCOMPARE(logged("Button handler threw exception: boom for explode/" + notification.toLogString().toStdString()), 1);
}

void TestSysNotify::withoutTrayNothingIsShownAndTheNotificationIsKept()
{
    // The cast expects the Win32 back end; the test session has no system tray.
    auto *backEnd = qobject_cast<NotificationManagerWin32 *>(NotificationManager::instance());
    QVERIFY(backEnd);
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    const int keptBefore = backEnd->undeliveredCount();

    {
        QSystemTrayIcon icon;
        // The icon is registered with the library; when it is destroyed at the end of the block,
        // trayIcon() returns null.
        setTrayIcon(&icon);
        NotificationObject object;
        object.setTitle(QStringLiteral("Firmware"));
        // With no tray, open sets the handle to 0 and keeps the notification; close clears the
        // handle.
        object.open();
        QCOMPARE(object.handle(), std::optional<qint32>(0));
        object.close();
        QCOMPARE(object.handle(), std::nullopt);
    }
    // The icon is gone: the reference cleared itself.
    QVERIFY(!trayIcon());
    Notification later;
    later.setTitle(QStringLiteral("Battery"));
    QCOMPARE(backEnd->show(later), 0);

    const auto kept = backEnd->undelivered();
    // Both the opened-and-closed notification and `later` are kept, so close does not remove an
    // entry from the undelivered list.
    QCOMPARE(backEnd->undeliveredCount(), keptBefore + 2);
    QCOMPARE(kept.last().title(), QStringLiteral("Battery"));

    // A session that never gets a tray keeps only the newest few.
    for (int i = 0; i < NotificationManagerWin32::MaxUndelivered + 4; ++i) {
        Notification more;
        more.setTitle(QStringLiteral("Update %1").arg(i));
        backEnd->show(more);
    }
    QCOMPARE(backEnd->undelivered().size(), NotificationManagerWin32::MaxUndelivered);
    QCOMPARE(backEnd->undelivered().first().title(), QStringLiteral("Update 4"));
    QCOMPARE(backEnd->undelivered().last().title(),
             QStringLiteral("Update %1").arg(NotificationManagerWin32::MaxUndelivered + 3));
    // Permission follows whether the tray supports messages, the permission is marked as asked,
    // and progress is not supported.
    QCOMPARE(backEnd->notificationsPermitted(), QSystemTrayIcon::supportsMessages());
    QVERIFY(backEnd->notificationPermissionAsked());
    QVERIFY(!backEnd->progressSupported());
}

void TestSysNotify::permissionArrivesOnALaterTurn()
{
    NotificationManager *manager = NotificationManager::instance();
    QSignalSpy result(manager, &NotificationManager::notificationPermissionRequested);
    manager->requestNotificationPermission();
    // The signal is not emitted during the call; it arrives on a later turn of the event loop, and
    // the test waits up to five seconds for it.
    QCOMPARE(result.count(), 0);
    QVERIFY(result.wait(5000));
    QCOMPARE(result.takeFirst().at(0).toBool(), true);
}

void TestSysNotify::logForms()
{
    Notification notification;
    notification.setNotificationId(QStringLiteral("OTAFailure"));
    notification.setTitle(QStringLiteral("Update failed"));
    notification.setPriority(NotificationEnums::High);
    notification.setCategory(NotificationEnums::Error);
    const QString text = notification.toLogString();
    QVERIFY2(text.startsWith("Notification(ID=OTAFailure, Title=Update failed Priority="), qPrintable(text));
    // "Public" is not set here, so it comes from the notification's default values.
    QVERIFY2(text.contains("High") && text.contains("Public") && text.contains("Error"), qPrintable(text));

    NotificationButtons buttons(QStringLiteral("g"));
    buttons.setButtonList({QStringLiteral("A"), QStringLiteral("B")});
    buttons.setButtonActions({QStringLiteral("a"), QStringLiteral("b")});
    // Buttons and actions are each joined with ", ", and the text has no closing parenthesis.
    QCOMPARE(buttons.toLogString(), QStringLiteral("NotificationButtons(Group=g, Buttons=A, B Actions=a, b"));
}

QTEST_MAIN(TestSysNotify)
#include "tst_sysnotify.moc"
