import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The first choice of the set-up: the ring or the Orvalet stick. The choice is
// the pairing controller's selectedXj (3 ring, 4 stick, below 2 nothing);
// the page only reports Continue and Back.
Style.Page {
    id: page
    objectName: "ringTypeSelectionPage"

    signal ringTypeSelected()
    signal goBackClicked()

    function goBack() { goBackClicked() }

    header: Style.ToolBar {
        // The row carries its own 20 px margins.
        leftPadding: 0
        rightPadding: 0
        ColumnLayout {
            width: parent.width
            spacing: 0
            ToolBarButtons {
                goBackVisible: true
                needHelpVisible: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.preferredWidth: parent.width - 40
                Layout.maximumWidth: parent.width - 40
                onGoBackClicked: page.goBack()
                onNeedHelpClicked: main.launchUnpairedSupportPage()
            }
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: bodyColumn
            width: body.width
            spacing: 0

            Style.Header2SemiL {
                objectName: "heading"
                text: qsTr("Let’s get started!")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            Item {
                Layout.preferredHeight: 38
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            Style.MBButtonMed {
                objectName: "prompt"
                text: qsTr("Select the device you would like to set up.")
                wrapMode: Text.WordWrap
                color: "#fefefe"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            Style.XXSBodyMed {
                objectName: "hint"
                text: qsTr("Make sure your device is charged")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                color: "#d9d9d9"
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            WarningFrameWithTrigger {
                id: warning
                objectName: "warning"
                text: qsTr("Select an option to continue")
                shouldWarn: ringPairController.selectedXj < 2
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            MessageFrameWithText {
                objectName: "ringOption"
                firstText: qsTr("Vaxon Ring")
                firstTextColor: "#ffffff"
                firstLineHeight: 18
                verticalPadding: 0
                horizontalPadding: 16
                contentSpacing: 20
                icon.source: Qt.resolvedUrl("resources/app/XJ3.svg")
                imageWidth: 114
                imageHeight: 115
                checkable: false
                checked: ringPairController.selectedXj === 3
                Layout.topMargin: 16
                Layout.minimumHeight: 111
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
                onClicked: ringPairController.selectedXj = 3
            }
            MessageFrameWithText {
                objectName: "stickOption"
                firstText: qsTr("Vaxon Orvalet")
                firstTextColor: "#ffffff"
                firstLineHeight: 18
                verticalPadding: 0
                horizontalPadding: 16
                contentSpacing: 20
                icon.source: Qt.resolvedUrl("resources/app/QLN.svg")
                imageWidth: 114
                imageHeight: 115
                checkable: false
                checked: ringPairController.selectedXj === 4
                Layout.topMargin: 16
                Layout.minimumHeight: 111
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
                onClicked: ringPairController.selectedXj = 4
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            id: footerColumn
            width: parent.width
            spacing: 0

            // A developer switch of internal builds; the setting it writes
            // reads false in this system, so it has no lasting effect.
            Style.CheckBox {
                objectName: "devPopsSwitch"
                text: qsTr("Use dev POPS URL")
                visible: !EXTERNAL_RELEASE
                checked: settings.useDevPopsEndpoint
                Layout.topMargin: 8
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                onToggled: settings.useDevPopsEndpoint = checked
            }
            Style.Button {
                objectName: "continueButton"
                text: qsTr("Continue")
                Layout.alignment: Qt.AlignHCenter | Qt.AlignBottom
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.fillWidth: true
                onClicked: {
                    if (ringPairController.selectedXj >= 2)
                        page.ringTypeSelected()
                    else
                        warning.open()
                }
            }
        }
    }
}
