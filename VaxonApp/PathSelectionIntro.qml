import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// "Vaxon App Symbols": explains the action icons the app's instructions use
// (tap the sensor, repeat, hold) before the set-up proper. The page only
// reports Back and "Got it"; the flow decides what follows.
Style.Page {
    id: page
    objectName: "pathSelectionIntro"

    // The introduction step on show; the page has one step.
    property int activePage: 1

    signal rightLightLegendRequested()
    signal backClicked()
    signal nextClicked()

    function goBack() { backClicked() }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Vaxon App Symbols")
        leftButton: toolbar.backButtonComponent
        onBackButtonClicked: page.goBack()
        bottomArea: Component {
            ToolBarProgress {
                objectName: "introProgress"
                from: 0
                to: 2
                value: page.activePage
                divisionSteps: 0
            }
        }
    }

    Style.StackView {
        id: steps
        objectName: "introSteps"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        initialItem: symbolsStep
    }

    Component {
        id: symbolsStep

        Flickable {
            id: area
            objectName: "symbolsStep"
            contentWidth: width
            contentHeight: stepColumn.implicitHeight
            flickableDirection: Flickable.VerticalFlick

            ColumnLayout {
                id: stepColumn
                width: area.width
                spacing: 48

                Style.MBodyMed {
                    objectName: "introText"
                    text: qsTr("In the app, you'll find the followng icons which mean:")
                    color: Style.VaxonStyleDefs.neutralWhiteT85
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                    Layout.topMargin: 48
                }

                GridLayout {
                    objectName: "iconLegend"
                    columns: 3
                    rows: 3
                    rowSpacing: 16
                    Layout.fillWidth: true

                    Item { Layout.row: 0; Layout.column: 0 }
                    Image {
                        objectName: "tapIcon"
                        source: Qt.resolvedUrl("resources/app/Action_Icons_FP.png")
                        Layout.row: 0
                        Layout.column: 1
                    }
                    Style.SBodyMed2 {
                        text: qsTr("Tap the fingerprint sensor situated at the top of the device")
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        wrapMode: Text.WordWrap
                        Layout.row: 0
                        Layout.column: 2
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                    }

                    Image {
                        objectName: "timesIcon"
                        source: Qt.resolvedUrl("resources/app/x_icon.png")
                        Layout.row: 1
                        Layout.column: 0
                        Layout.alignment: Qt.AlignCenter
                    }
                    Image {
                        objectName: "onceIcon"
                        source: Qt.resolvedUrl("resources/app/Action_Icons_1.png")
                        Layout.row: 1
                        Layout.column: 1
                    }
                    Style.SBodyMed2 {
                        text: qsTr("number of times to repeat an action i.e. once")
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        wrapMode: Text.WordWrap
                        Layout.row: 1
                        Layout.column: 2
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                    }

                    Image {
                        objectName: "holdIcon"
                        source: Qt.resolvedUrl("resources/app/circle_arrow_left.png")
                        Layout.row: 2
                        Layout.column: 0
                        Layout.alignment: Qt.AlignCenter
                    }
                    Image {
                        objectName: "secondsIcon"
                        source: Qt.resolvedUrl("resources/app/Action_Icons_4.png")
                        Layout.row: 2
                        Layout.column: 1
                    }
                    Style.SBodyMed2 {
                        text: qsTr("lasting for a few seconds i.e. 4 seconds")
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        wrapMode: Text.WordWrap
                        Layout.row: 2
                        Layout.column: 2
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                    }
                }

                Style.MBodyMed {
                    objectName: "supportText"
                    text: qsTr("But don’t worry you can always find tips in the support center")
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    footer: Style.ToolBar {
        largerPadding: true
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "gotItButton"
                text: qsTr("Got it")
                visible: page.activePage === 1
                Layout.fillWidth: true
                onClicked: page.nextClicked()
            }
        }
    }
}
