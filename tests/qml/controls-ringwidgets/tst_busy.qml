import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import VaxonControls as TC
import "../shared/picturecheck.js" as Picture

// The spinner turns only while running and visible, restarts at 0 degrees,
// stretches to its layout cell; the busy bar centres spinner and label.
TestCase {
    id: testCase
    name: "BusyIndicators"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: spinnerComponent
        TC.BusyIndicator { }
    }

    Component {
        id: cellComponent
        RowLayout {
            property alias spinner: spinner
            TC.BusyIndicator {
                id: spinner
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
            }
        }
    }

    // The busy bar stands on the style module's bordered surface; it is
    // created from its URL so that this file loads even while that surface is
    // not in the style module.
    property Component barComponent: null

    function initTestCase() {
        barComponent = Qt.createComponent("qrc:/qt/qml/VaxonControls/VovoVezoruzevIzedor.qml")
    }

    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function test_turnsWhileShown() {
        const spinner = createTemporaryObject(spinnerComponent, testCase)
        compare(spinner.implicitWidth, 33)
        compare(spinner.implicitHeight, 32)
        const picture = spinner.contentItem
        compare(picture.status, Image.Ready)
        tryVerify(() => picture.rotation > 120, 1000, "turns once shown")

        spinner.visible = false
        const stoppedAt = picture.rotation
        wait(100)
        compare(picture.rotation, stoppedAt)

        spinner.visible = true
        // A new start begins again at 0 degrees.
        verify(picture.rotation < 90, picture.rotation + " after " + stoppedAt)
        tryVerify(() => picture.rotation > 0, 1000)
    }

    function test_hiddenParentStopsIt() {
        const holder = createTemporaryObject(cellComponent, testCase)
        const picture = holder.spinner.contentItem
        tryVerify(() => picture.rotation > 0, 1000)
        holder.visible = false
        const stoppedAt = picture.rotation
        wait(100)
        compare(picture.rotation, stoppedAt)
    }

    function test_notRunningStandsStill() {
        const spinner = createTemporaryObject(spinnerComponent, testCase)
        const picture = spinner.contentItem
        tryVerify(() => picture.rotation > 30, 1000)
        spinner.running = false
        const stoppedAt = picture.rotation
        wait(100)
        compare(picture.rotation, stoppedAt)
        verify(picture.visible)
    }

    function test_stretchesToItsCell() {
        const holder = createTemporaryObject(cellComponent, testCase)
        const picture = holder.spinner.contentItem
        compare(picture.width, 48)
        compare(picture.height, 48)
        compare(picture.transformOrigin, Item.Center)
        tryVerify(() => picture.rotation > 0, 1000)
    }

    function test_busyBar() {
        if (barComponent.status !== Component.Ready)
            skip("the busy bar does not load: " + barComponent.errorString())
        const bar = createTemporaryObject(barComponent, testCase, { text: "Searching for your ring" })
        compare(bar.implicitWidth, 335)
        compare(bar.implicitHeight, 80)
        const spinner = findChild(bar, "barSpinner")
        const label = findChild(bar, "barLabel")
        verify(!spinner.running)
        const stoppedAt = spinner.contentItem.rotation
        wait(100)
        compare(spinner.contentItem.rotation, stoppedAt)
        bar.animationEnabled = true
        verify(spinner.running)
        tryVerify(() => spinner.contentItem.rotation !== stoppedAt, 1000)

        // Spinner and label stand centred as a group.
        bar.width = 335
        const left = spinner.mapToItem(bar, 0, 0).x
        const right = label.mapToItem(bar, label.width, 0).x
        verify(Math.abs((left + right) / 2 - bar.width / 2) <= 1, left + " .. " + right)

        bar.text = "A label that is far too long for the bar it has to stand in"
        verify(label.truncated)
        verify(label.mapToItem(bar, label.width, 0).x <= bar.width - bar.rightPadding + 0.5)
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 400
            height: 200
            color: "#030711"
            property alias column: column
            Column {
                id: column
                anchors.centerIn: parent
                spacing: 16
                Row {
                    spacing: 16
                    anchors.horizontalCenter: parent.horizontalCenter
                    TC.BusyIndicator { running: false }
                    TC.BusyIndicator { running: false; width: 48; height: 48 }
                }
            }
        }
    }

    function test_zzGallery() {
        const gallery = galleryComponent.createObject(testCase)
        if (barComponent.status === Component.Ready)
            barComponent.createObject(gallery.column, { text: "Searching for your ring" })
        waitForRendering(gallery)
        const image = grabImage(gallery)
        const wrong = Picture.pageProblem(image, gallery, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-busy.png")
        gallery.destroy()
        wait(0)
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
