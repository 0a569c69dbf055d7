import QtQuick
import VaxonStyle as Style

// Developer list of every page the window declares (first page only when the
// window's enableDiagPage is set): the tutorial chain button, then one row per
// page that pushes it.
Style.Page {
    id: page
    objectName: "pageSelectorDebug"

    Component.onCompleted: app.hideSystemSplash()

    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 5

        Style.Button {
            objectName: "doOpenTutorialAfterFts"
            width: parent.width
            text: "doOpenTutorialAfterFts"
            onClicked: doOpenTutorialAfterFts()
        }
        ListView {
            id: list
            objectName: "demoViewsList"
            width: parent.width
            height: parent.height - y
            clip: true
            spacing: 5
            model: demoViews
            delegate: Style.Button {
                required property var modelData
                width: list.width
                text: modelData[0]
                onClicked: applicationStackView.push(modelData[1])
            }
        }
    }
}
