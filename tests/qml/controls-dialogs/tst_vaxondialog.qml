import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import QtTest
import VaxonControls as TC
import VaxonStyle as TS

DialogsTestCase {
    id: testCase
    name: "VaxonDialog"

    Component {
        id: parentComponent
        Item {}
    }
    Component {
        id: dialogComponent
        TC.VaxonDialog {
            width: 300
            height: 200
            Item { implicitWidth: 100; implicitHeight: 40 }
        }
    }

    // The login dialog's way of using it: header, form, footer buttons, the
    // largest size that fits, standing 20 px above the bottom.
    Component {
        id: loginComponent
        TC.VaxonDialog {
            id: dialog
            modal: true
            focus: true
            closePolicy: QQC.Popup.NoAutoClose
            leftPadding: 0
            rightPadding: 0
            width: maximumDlgWidth
            height: maximumDlgHeight
            x: (parent.width - width) / 2
            y: parent.height - height - 20
            header: TC.VaxonDialogHeader { text: "Login to organization" }
            contentItem: ColumnLayout {
                spacing: 12
                TS.TextField { placeholderText: "Organization"; Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20 }
                TS.TextField { placeholderText: "E-mail"; Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20 }
                Item { Layout.fillHeight: true }
            }
            footer: RowLayout {
                spacing: 12
                Item { Layout.fillWidth: true }
                TS.Button { text: "Login" }
                TC.PrimaryBlackButton { text: "Cancel" }
                Item { Layout.preferredWidth: 8 }
            }
        }
    }

    function test_maximumSize_data() {
        return [
            { tag: "landscape 1200 x 800", w: 1200, h: 800, maxWidth: 760, maxHeight: 760 },
            { tag: "portrait 400 x 800", w: 400, h: 800, maxWidth: 360, maxHeight: 760 },
        ]
    }

    function test_maximumSize(data) {
        const holder = createTemporaryObject(parentComponent, stage, { width: data.w, height: data.h })
        const dialog = createTemporaryObject(dialogComponent, holder)
        compare(dialog.maximumDlgWidth, data.maxWidth)
        compare(dialog.maximumDlgHeight, data.maxHeight)
        holder.width = data.h
        holder.height = data.w
        compare(dialog.maximumDlgWidth, Math.min(data.w, data.h) - 40, "follows the parent's size")
        compare(dialog.maximumDlgHeight, data.w - 40)
    }

    // An empty title takes the header away with its 23 px above and 7 below.
    function test_titleHeader() {
        const untitled = createTemporaryObject(dialogComponent, stage)
        untitled.open()
        tryCompare(untitled, "opened", true, 1000)
        compare(untitled.header.visible, false)
        // The content stands 20 px inside the panel on every side.
        const content = untitled.contentItem, panel = untitled.background
        compare(content.mapToItem(panel, 0, 0).x, 20)
        compare(content.mapToItem(panel, 0, 0).y, 20)
        compare(panel.width - content.mapToItem(panel, content.width, 0).x, 20)
        compare(panel.height - content.mapToItem(panel, 0, content.height).y, 20)
        untitled.close()
        tryCompare(untitled, "visible", false, 1000)

        const longTitle = "A dialog title that is much too long to fit on the one line of a three hundred pixel dialog"
        const titled = createTemporaryObject(dialogComponent, stage, { title: longTitle })
        titled.open()
        tryCompare(titled, "opened", true, 1000)
        const header = titled.header
        compare(header.visible, true)
        compare([header.topPadding, header.bottomPadding], [23, 7])
        compare(header.horizontalAlignment, Text.AlignHCenter)
        compare(header.font.pixelSize, 18)
        compare(header.truncated, true)
        compare(header.lineCount, 1)
        verify(titled.contentItem.mapToItem(titled.background, 0, 0).y >= 20 + 23 + 7 + 18,
               "content below the title")
        titled.close()
        tryCompare(titled, "visible", false, 1000)
    }

    function test_headerNeverWraps() {
        const header = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/VaxonControls/VaxonDialogHeader.qml"), stage, {
            width: 300, text: "Login to an organization whose name is far too long for one line" })
        compare(header.lineCount, 1)
        compare(header.truncated, true)
        compare([header.leftPadding, header.rightPadding, header.topPadding, header.bottomPadding], [20, 20, 10, 10])
        verify(header.contentWidth <= 300 - 40 + 0.5, "ellipsis ends 20 px before the right edge: " + header.contentWidth)
    }

    function test_fadesToDialogOpacity() {
        const dialog = createTemporaryObject(dialogComponent, stage, { dialogOpacity: 0.5 })
        dialog.open()
        fuzzyCompare(dialog.scale, 1.5, 0.05)
        tryCompare(dialog, "opened", true, 1000)
        compare(dialog.opacity, 0.5)
        compare(dialog.scale, 1.0)
        dialog.close()
        compare(dialog.visible, true)
        compare(dialog.opacity, 0.5, "the fade-out starts from half opacity")
        tryCompare(dialog, "visible", false, 1000)
    }

    function test_loginDialogPicture() {
        const dialog = createTemporaryObject(loginComponent, stage)
        dialog.open()
        tryCompare(dialog, "opened", true, 1000)
        compare(dialog.width, testCase.width - 40)
        compare(dialog.x, 20)
        compare(dialog.y, 20)
        wait(50)
        savePicture("dialogs-vaxon-dialog")
        dialog.close()
        tryCompare(dialog, "visible", false, 1000)
    }

    function cleanupTestCase() { releasePictures() }
}
