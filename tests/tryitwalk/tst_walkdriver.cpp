// The walk's driver presses only the control it names: a press that meets
// another control (a list moved under the pointer, a sheet slid over) is
// cancelled before that control sees a click, and the control is looked up
// again for the next press.

#include "walkdriver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

class TestWalkDriver : public QObject
{
    Q_OBJECT

private slots:
    void pressesOnlyTheNamedControl_data();
    void pressesOnlyTheNamedControl();
};

void TestWalkDriver::pressesOnlyTheNamedControl_data()
{
    QTest::addColumn<bool>("coverGivesWay");

    // The cover leaves once its press is cancelled, as a list that settles:
    // the next look-up reaches the named control.
    QTest::newRow("cover gives way") << true;
    // The cover stays: the named control cannot be reached, and the walk
    // says so rather than clicking the cover.
    QTest::newRow("cover stays") << false;
}

void TestWalkDriver::pressesOnlyTheNamedControl()
{
    QFETCH(bool, coverGivesWay);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        Window {
            width: 300; height: 200; visible: true
            property bool coverGivesWay
            property int targetClicks: 0
            property int coverClicks: 0
            Button {
                objectName: "target"; text: "Target"
                x: 50; y: 50; width: 200; height: 60
                onClicked: targetClicks++
            }
            Button {
                objectName: "cover"; text: "Cover"
                x: 100; y: 60; width: 100; height: 40
                onClicked: coverClicks++
                onCanceled: if (coverGivesWay) visible = false
            }
        })"),
                      QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("coverGivesWay"), coverGivesWay}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY2(window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(window));

    WalkDriver walk(window, nullptr);
    const bool clicked = walk.click(QStringLiteral("target"));
    QCOMPARE(root->property("coverClicks").toInt(), 0);
    QCOMPARE(clicked, coverGivesWay);
    QCOMPARE(root->property("targetClicks").toInt(), coverGivesWay ? 1 : 0);
    if (!coverGivesWay)
        QVERIFY2(walk.failure().contains(QStringLiteral("cover")), qPrintable(walk.failure()));
}

QTEST_MAIN(TestWalkDriver)

#include "tst_walkdriver.moc"
