/*
 * Tests the process-wide DialogManager, which keeps one record of the current dialog from open and
 * close reports and creates self-deleting popups from a QML component on behalf of a page. Each
 * test builds a fresh QML engine, a shown window and an owner item inside it. Popups are created
 * from inline QML, parented to that owner and found again by object name. Because the manager is a
 * singleton, cleanup clears its record and dialog owner before the objects they point to are
 * destroyed.
 */
#include "dialogmanager.h"
#include "logcapture.h"
#include "logging.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Minimal popup. makePopup renames each instance, while the self-destructing tests search for the
// name helpPopup.
const QByteArray popupSource = R"(
import QtQuick
import QtQuick.Controls
Popup { objectName: "helpPopup"; width: 10; height: 10 }
)";

// A help sheet as pages declare them: its transitions are evaluated in the
// page's context when they first run.
const QByteArray animatedPopupSource = R"(
import QtQuick
import QtQuick.Controls
Popup {
    objectName: "helpPopup"; width: 10; height: 10
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 50 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 50 } }
}
)";

// A plain item standing in for a page; makePage returns it without a parent, so the calling test
// owns it.
const QByteArray pageSource = R"(
import QtQuick
Item { objectName: "page" }
)";

} // namespace

class TestDialogManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openAndCloseReportsKeepOneRecord();
    void closeOfAnotherPopupIsIgnored();
    void destroyedPopupClearsTheRecord();
    void closeCurrentDialogAsksThePopup();
    void qmlSingletonIsTheProcessInstance();
    void selfDestructingDialogNeedsAnOwner();
    void selfDestructingDialogOpensAndDeletesItself();
    void selfDestructingDialogClosesWithItsPage();
    void animatedDialogGoesWithItsPage_data();
    void animatedDialogGoesWithItsPage();

private:
    QObject *makePopup(const QString &name);
    QQuickItem *makePage();
    bool logged(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // rfind from position 0 matches only at the start, which turns this into a prefix test for log
    // lines whose endings vary.
    bool loggedStartingWith(const std::string &prefix) const
    {
        const auto texts = m_capture->texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&prefix](const std::string &text) { return text.rfind(prefix, 0) == 0; });
    }

    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::unique_ptr<QQmlEngine> m_engine;
    // Popups show only inside a window.
    std::unique_ptr<QQuickWindow> m_window;
    // Parent for every popup, and the dialog owner handed to the manager.
    std::unique_ptr<QQuickItem> m_owner;
};

void TestDialogManager::initTestCase()
{
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("dialogs", m_capture));
}

void TestDialogManager::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(100, 100);
    m_window->show();
    m_owner = std::make_unique<QQuickItem>();
    // Placing the owner in the window's content item lets popups parented to it show.
    m_owner->setParentItem(m_window->contentItem());
    m_capture->clear();
}

void TestDialogManager::cleanup()
{
    // Clears the singleton's record and owner before the objects they point to go away.
    DialogManager::instance()->setCurrentDialog(nullptr);
    DialogManager::instance()->setDialogOwner(nullptr);
    // Owner first, so popups parented to it are deleted, then the window, then the engine that
    // created the QML objects.
    m_owner.reset();
    m_window.reset();
    m_engine.reset();
}

QObject *TestDialogManager::makePopup(const QString &name)
{
    QQmlComponent component(m_engine.get());
    component.setData(popupSource, QUrl());
    QObject *popup = component.create();
    if (!popup)
        qWarning() << component.errors();
    popup->setObjectName(name);
    // Sets both the QObject parent, which ties the popup's lifetime to the owner, and the Popup's
    // visual parent property.
    popup->setParent(m_owner.get());
    popup->setProperty("parent", QVariant::fromValue(m_owner.get()));
    return popup;
}

QQuickItem *TestDialogManager::makePage()
{
    QQmlComponent component(m_engine.get());
    component.setData(pageSource, QUrl());
    // qobject_cast yields null if the root object is not an item; the caller takes ownership.
    return qobject_cast<QQuickItem *>(component.create());
}

void TestDialogManager::openAndCloseReportsKeepOneRecord()
{
    DialogManager *manager = DialogManager::instance();
    QCOMPARE(manager->objectName(), QStringLiteral("Dialog Manager"));
    QSignalSpy changed(manager, &DialogManager::currentDialogChanged);
    QObject *first = makePopup(QStringLiteral("first"));
    QObject *second = makePopup(QStringLiteral("second"));
    // Each open report replaces the record; reporting the same popup again emits nothing, so three
    // open calls give two changes.
    manager->dialogOpen(first);
    QCOMPARE(manager->currentDialog(), first);
    QVERIFY(loggedStartingWith("Dialog "));
    manager->dialogOpen(second);
    QCOMPARE(manager->currentDialog(), second);
    manager->dialogOpen(second);
    QCOMPARE(changed.count(), 2);
    // Closing the recorded popup clears the record, which is the third change.
    manager->dialogClosed(second);
    QCOMPARE(manager->currentDialog(), nullptr);
    QCOMPARE(changed.count(), 3);
}

void TestDialogManager::closeOfAnotherPopupIsIgnored()
{
    DialogManager *manager = DialogManager::instance();
    QObject *recorded = makePopup(QStringLiteral("recorded"));
    QObject *other = makePopup(QStringLiteral("other"));
    manager->dialogOpen(recorded);
    QSignalSpy changed(manager, &DialogManager::currentDialogChanged);
    m_capture->clear();
    // A close report from a popup that is not recorded leaves the record alone, emits nothing and
    // logs nothing.
    manager->dialogClosed(other);
    QCOMPARE(manager->currentDialog(), recorded);
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_capture->texts().empty());
}

void TestDialogManager::destroyedPopupClearsTheRecord()
{
    DialogManager *manager = DialogManager::instance();
    QObject *popup = makePopup(QStringLiteral("doomed"));
    QObject *earlier = makePopup(QStringLiteral("earlier"));
    manager->dialogOpen(earlier);
    manager->dialogOpen(popup);
    // The earlier popup no longer counts: its destruction changes nothing.
    QSignalSpy changed(manager, &DialogManager::currentDialogChanged);
    // Deleting a popup that was already replaced in the record emits nothing.
    delete earlier;
    QCOMPARE(changed.count(), 0);
    delete popup;
    QCOMPARE(manager->currentDialog(), nullptr);
    QCOMPARE(changed.count(), 1);
    QVERIFY(logged("Dialog deleted"));
}

void TestDialogManager::closeCurrentDialogAsksThePopup()
{
    DialogManager *manager = DialogManager::instance();
    m_capture->clear();
    // With no record, closing does nothing and logs nothing.
    manager->closeCurrentDialog();
    QVERIFY(m_capture->texts().empty());

    QObject *popup = makePopup(QStringLiteral("open"));
    // Calls the Popup's open() directly, so it is visible before the manager is asked to close it.
    QMetaObject::invokeMethod(popup, "open");
    QVERIFY(popup->property("visible").toBool());
    manager->dialogOpen(popup);
    manager->closeCurrentDialog();
    QVERIFY(loggedStartingWith("Close dialog "));
    // The popup hides asynchronously, so the check retries while events run.
    QTRY_VERIFY(!popup->property("visible").toBool());
    // The record goes only with the popup's own close report.
    QCOMPARE(manager->currentDialog(), popup);
}

void TestDialogManager::qmlSingletonIsTheProcessInstance()
{
    // create returns the singleton and leaves it with C++ ownership, so the QML engine does not
    // delete it; it also has no QObject parent.
    QCOMPARE(DialogManager::create(m_engine.get(), m_engine.get()), DialogManager::instance());
    QCOMPARE(QQmlEngine::objectOwnership(DialogManager::instance()), QQmlEngine::CppOwnership);
    QCOMPARE(DialogManager::instance()->parent(), nullptr);
}

void TestDialogManager::selfDestructingDialogNeedsAnOwner()
{
    std::unique_ptr<QQuickItem> page(makePage());
    QQmlComponent component(m_engine.get());
    component.setData(popupSource, QUrl());
    // No dialog owner is set, so the manager only logs and creates nothing under the owner item.
    DialogManager::instance()->openSelfDestructingDialog(page.get(), &component);
    QVERIFY(logged("There's no parent anymore"));
    QVERIFY(!m_owner->findChild<QObject *>(QStringLiteral("helpPopup")));
}

void TestDialogManager::selfDestructingDialogOpensAndDeletesItself()
{
    DialogManager *manager = DialogManager::instance();
    manager->setDialogOwner(m_owner.get());
    std::unique_ptr<QQuickItem> page(makePage());
    QQmlComponent component(m_engine.get());
    component.setData(popupSource, QUrl());
    manager->openSelfDestructingDialog(page.get(), &component);
    // Found as a child of the owner, and its visual parent is checked below as the owner too.
    QPointer<QObject> popup = m_owner->findChild<QObject *>(QStringLiteral("helpPopup"));
    QVERIFY(popup);
    QCOMPARE(popup->property("parent").value<QQuickItem *>(), m_owner.get());
    // Opened on the next pass of the event loop.
    QVERIFY(!popup->property("visible").toBool());
    QTRY_VERIFY(popup->property("visible").toBool());
    // Closing leads to deletion, which the QPointer shows by turning null.
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup);
    QVERIFY(loggedStartingWith("Popup "));
}

void TestDialogManager::selfDestructingDialogClosesWithItsPage()
{
    DialogManager *manager = DialogManager::instance();
    manager->setDialogOwner(m_owner.get());
    std::unique_ptr<QQuickItem> page(makePage());
    QQmlComponent component(m_engine.get());
    component.setData(popupSource, QUrl());
    manager->openSelfDestructingDialog(page.get(), &component);
    QPointer<QObject> popup = m_owner->findChild<QObject *>(QStringLiteral("helpPopup"));
    QTRY_VERIFY(popup && popup->property("visible").toBool());
    // Destroying the page logs the close and then the popup is deleted.
    page.reset();
    QVERIFY(loggedStartingWith("Owner page destroyed. Close the dialog "));
    QTRY_VERIFY(!popup);

    // A bad component creates nothing.
    std::unique_ptr<QQuickItem> otherPage(makePage());
    QQmlComponent broken(m_engine.get());
    // NotAType is no QML type, so the component fails and the manager logs instead of creating a
    // popup.
    broken.setData("import QtQuick\nNotAType {}", QUrl());
    manager->openSelfDestructingDialog(otherPage.get(), &broken);
    QVERIFY(logged("Could not create component"));
}

void TestDialogManager::animatedDialogGoesWithItsPage_data()
{
    // Whether the test waits for the popup to finish opening before the page is destroyed.
    QTest::addColumn<bool>("openedFirst");
    QTest::newRow("page goes while its sheet shows") << true;
    QTest::newRow("page goes before its sheet opened") << false;
}

void TestDialogManager::animatedDialogGoesWithItsPage()
{
    QFETCH(bool, openedFirst);
    DialogManager *manager = DialogManager::instance();
    manager->setDialogOwner(m_owner.get());
    std::unique_ptr<QQuickItem> page(makePage());
    QQmlComponent component(m_engine.get());
    component.setData(animatedPopupSource, QUrl());
    manager->openSelfDestructingDialog(page.get(), &component);
    QPointer<QObject> popup = m_owner->findChild<QObject *>(QStringLiteral("helpPopup"));
    QVERIFY(popup);
    // Recorded as the app's popups record themselves.
    manager->dialogOpen(popup);
    QCOMPARE(manager->currentDialog(), popup.data());
    // opened turns true only after the 50 ms enter transition has finished.
    if (openedFirst)
        QTRY_VERIFY(popup->property("opened").toBool());
    // The page's context goes with it; the sheet's transitions must not run
    // in it afterwards (that crashed).
    page.reset();
    // In both rows the popup is deleted and the manager's record clears with it.
    QTRY_VERIFY(!popup);
    QCOMPARE(manager->currentDialog(), nullptr);
}

// QTEST_MAIN creates the GUI application that QQuickWindow needs, unlike the GUI-less main used by
// the other two tests.
QTEST_MAIN(TestDialogManager)
#include "tst_dialogmanager.moc"
