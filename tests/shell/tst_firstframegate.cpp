#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "firstframegate.h"
#include "qmlmodules.h"
#include "staticqmlplugins.h"

namespace {

// A window as the app's: the background, and the font singleton.
const QByteArray kWindowDocument = R"(
import QtQuick
import QtQuick.Window
import VaxonStyle as TS

Window {
    width: 393
    height: 852
    readonly property var faces: TS.Urbanist

    TS.VaxonAppBackground {
        objectName: "background"
        anchors.fill: parent
    }
}
)";

const QStringList kFirstPageFaces = {QStringLiteral("regular"), QStringLiteral("medium"),
                                     QStringLiteral("semiBold")};
const QStringList kLaterFaces = {
    QStringLiteral("black"),      QStringLiteral("blackItalic"),     QStringLiteral("bold"),
    QStringLiteral("boldItalic"), QStringLiteral("extraBold"),       QStringLiteral("extraBoldItalic"),
    QStringLiteral("extraLight"), QStringLiteral("extraLightItalic"), QStringLiteral("italic"),
    QStringLiteral("light"),      QStringLiteral("lightItalic"),     QStringLiteral("mediumItalic"),
    QStringLiteral("semiBoldItalic"), QStringLiteral("thin"),        QStringLiteral("thinItalic")};

// A frame comes within milliseconds; the limit only ends a broken run, and
// stays far from what a loaded machine (two cores, many tests) needs.
constexpr int FrameWaitMs = 60000;

// FontLoader.Status and Image.Status share these values.
constexpr int Null = 0;
constexpr int Ready = 1;

int faceStatus(QObject *window, const QString &face)
{
    auto *faces = window->property("faces").value<QObject *>();
    auto *loader = faces ? faces->property(face.toLatin1()).value<QObject *>() : nullptr;
    return loader ? loader->property("status").toInt() : -1;
}

// The document's window in an engine of its own, with or without the gate
// as its root-context object.
struct LoadedWindow
{
    explicit LoadedWindow(FirstFrameGate *gate)
    {
        engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        if (gate)
            engine.rootContext()->setContextProperty(QStringLiteral("firstFrameGate"), gate);
        QQmlComponent component(&engine);
        component.setData(kWindowDocument, QUrl());
        root.reset(component.create());
        if (!root)
            qWarning() << component.errorString();
    }
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(root.get()); }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

QList<QQuickItem *> backgroundPictures(QObject *window)
{
    auto *background = window->findChild<QQuickItem *>(QStringLiteral("background"));
    return background ? background->childItems() : QList<QQuickItem *>();
}

// The main window's page stack as the start has it: the splash page in its
// welcome ("Startup"), which either gives way to the home page (a paired
// start) or ends its welcome in place (a first start's start button).
const QByteArray kStackDocument = R"(
import QtQuick
import QtQuick.Controls

Window {
    width: 200
    height: 200

    function endWelcome(how) {
        if (how === "replace")
            stack.replace(home)
        else
            stack.currentItem.state = "LetsGetStarted"
    }

    StackView {
        id: stack
        objectName: "applicationStackView"
        anchors.fill: parent
        initialItem: Rectangle {
            id: splash
            objectName: "splashScreen"
            state: "Startup"
            states: [
                State { name: "Startup"; PropertyChanges { target: splash; color: "black" } },
                State { name: "LetsGetStarted"; PropertyChanges { target: splash; color: "white" } }
            ]
        }
    }
    Component {
        id: home
        Item { objectName: "homePage" }
    }
}
)";

} // namespace

// What the first page does not show waits for the window's first frame: the
// font faces it does not use and the background's two pictures.
class TestFirstFrameGate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void openUnlessClosed_data()
    {
        QTest::addColumn<bool>("withGate");
        QTest::newRow("pages without the gate (a test's window)") << false;
        QTest::newRow("the gate before it is closed") << true;
    }

    void openUnlessClosed()
    {
        QFETCH(bool, withGate);
        FirstFrameGate *gate = FirstFrameGate::instance();
        QVERIFY(gate);
        QVERIFY(gate->isOpen());
        LoadedWindow loaded(withGate ? gate : nullptr);
        QQuickWindow *window = loaded.window();
        QVERIFY(window);
        for (const QString &face : kFirstPageFaces + kLaterFaces)
            QVERIFY2(faceStatus(window, face) == Ready, qPrintable(face));
        const QList<QQuickItem *> pictures = backgroundPictures(window);
        QCOMPARE(pictures.size(), 2);
        for (QQuickItem *picture : pictures)
            QCOMPARE(picture->property("status").toInt(), Ready);
    }

    void windowlessStartOpensAtOnce()
    {
        FirstFrameGate *gate = FirstFrameGate::instance();
        QSignalSpy opened(gate, &FirstFrameGate::opened);
        gate->close();
        QVERIFY(!gate->isOpen());
        gate->openAfterFirstFrameOf(nullptr);
        QVERIFY(gate->isOpen());
        gate->open();
        QCOMPARE(opened.size(), 1);
    }

    void opensAfterTheFirstFrameOnly()
    {
        FirstFrameGate *gate = FirstFrameGate::instance();
        gate->close();
        LoadedWindow loaded(gate);
        QQuickWindow *window = loaded.window();
        QVERIFY(window);

        // Built while closed: the first page's faces only, no pictures.
        for (const QString &face : kFirstPageFaces)
            QVERIFY2(faceStatus(window, face) == Ready, qPrintable(face));
        for (const QString &face : kLaterFaces)
            QVERIFY2(faceStatus(window, face) == Null, qPrintable(face));
        const QList<QQuickItem *> pictures = backgroundPictures(window);
        QCOMPARE(pictures.size(), 2);
        for (QQuickItem *picture : pictures)
            QCOMPARE(picture->property("status").toInt(), Null);

        QStringList events;
        QObject context;
        connect(window, &QQuickWindow::frameSwapped, &context, [&events] { events << QStringLiteral("frame"); },
                Qt::QueuedConnection);
        connect(gate, &FirstFrameGate::opened, &context, [&events] { events << QStringLiteral("opened"); });
        gate->openAfterFirstFrameOf(window);
        QCoreApplication::processEvents();
        QVERIFY(!gate->isOpen());

        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(gate->isOpen(), FrameWaitMs);
        QCOMPARE(events.value(0), QStringLiteral("frame"));
        QCOMPARE(events.count(QStringLiteral("opened")), 1);
        for (const QString &face : kFirstPageFaces + kLaterFaces)
            QVERIFY2(faceStatus(window, face) == Ready, qPrintable(face));
        QCOMPARE(pictures.at(0)->size(), QSizeF(375, 454));
        QCOMPARE(pictures.at(1)->size(), QSizeF(572, 573));
        for (QQuickItem *picture : pictures)
            QCOMPARE(picture->property("status").toInt(), Ready);

        // Later frames open nothing again.
        const qsizetype frames = events.count(QStringLiteral("frame"));
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(events.count(QStringLiteral("frame")) > frames, FrameWaitMs);
        QCOMPARE(events.count(QStringLiteral("opened")), 1);
    }

    void firstPageIsThePageAfterTheWelcome_data()
    {
        QTest::addColumn<QString>("welcomeEnds");
        QTest::addColumn<QString>("firstPage");
        QTest::newRow("a paired start: the home page") << QStringLiteral("replace") << QStringLiteral("homePage");
        QTest::newRow("a first start: the splash's start button") << QStringLiteral("state")
                                                                   << QStringLiteral("splashScreen");
    }

    // The start's first page is not the welcome's first frame: it is shown
    // once the welcome has ended and the stack has brought the page in.
    void firstPageIsThePageAfterTheWelcome()
    {
        QFETCH(QString, welcomeEnds);
        QFETCH(QString, firstPage);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kStackDocument, QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *stack = window->findChild<QObject *>(QStringLiteral("applicationStackView"));
        QVERIFY(stack);

        FirstFrameGate *gate = FirstFrameGate::instance();
        QStringList shown; // the page in front, and whether it was on its way in
        QObject context;
        connect(gate, &FirstFrameGate::firstPageShown, &context, [&] {
            const auto *page = stack->property("currentItem").value<QObject *>();
            shown << (page ? page->objectName() : QString()) + (stack->property("busy").toBool() ? "+busy" : "");
        });
        int frames = 0;
        connect(window, &QQuickWindow::frameSwapped, &context, [&frames] { ++frames; }, Qt::QueuedConnection);
        gate->close();
        gate->openAfterFirstFrameOf(window);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(gate->isOpen(), FrameWaitMs);

        // Frames of the welcome show no first page.
        const int afterOpening = frames;
        for (int more = 1; more <= 3; ++more) {
            window->update();
            QTRY_VERIFY_WITH_TIMEOUT(frames >= afterOpening + more, FrameWaitMs);
        }
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList());

        QMetaObject::invokeMethod(window, "endWelcome", Q_ARG(QVariant, welcomeEnds));
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{firstPage}, FrameWaitMs);
        // Once only.
        const int now = frames;
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(frames > now, FrameWaitMs);
        QCOMPARE(shown, QStringList{firstPage});
    }
};

QTEST_MAIN(TestFirstFrameGate)
#include "tst_firstframegate.moc"
