import QtQuick
import VaxonStyle as Style

// The top drawer of internal builds that shows failure-report uploads, made
// when the first upload starts: a short notice while it uploads, the
// report's number once it is sent.
Style.Drawer {
    id: drawer
    objectName: "issueReportedDrawer"
    parent: mainAppContentItem
    edge: Qt.TopEdge
    width: mainAppContentItem.width
    readonly property alias text: label.text
    readonly property alias autoCloseTimer: autoCloseTimer

    function showUploading() {
        drawer.modal = false
        label.text = qsTr("Uploading failure report. Please wait")
        drawer.open()
        autoCloseTimer.start()
    }

    function showReported(reportId) {
        autoCloseTimer.stop()
        drawer.modal = true
        label.text = qsTr("Failure reported: ") + reportId
        drawer.open()
    }

    Column {
        id: column
        width: parent.width
        padding: 16
        Style.Label {
            id: label
            width: column.width - 32
            wrapMode: Text.WordWrap
        }
    }
    Timer {
        id: autoCloseTimer
        interval: 1000
        onTriggered: drawer.close()
    }
}
