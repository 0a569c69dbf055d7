import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import "DeviceTypeRule.js" as DeviceTypeRule

// Asks the user to power the device before the app looks for it: a ring goes
// on its charger, an Orvalet stick into a USB port. Reports back and done.
Style.Page {
    id: page
    objectName: "placeRingOnCharger"

    property int deviceType: DeviceTypeRule.deviceType(ringPairController, app, ring)
    readonly property bool isOrvalet: deviceType === 4

    signal backClicked()
    signal doneClicked()

    function goBack() { backClicked() }

    background: Item {}

    header: CommonToolbar {
        id: toolbar
        pageTitle: page.isOrvalet ? qsTr("Connect your Orvalet to USB") : qsTr("Connect your ring to power")
        leftButton: toolbar.backButtonComponent
        onBackButtonClicked: page.goBack()
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: outer.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: outer
            width: body.width
            spacing: 0

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 24 }

                ColumnLayout {
                    objectName: "orvaletBlock"
                    visible: page.isOrvalet
                    spacing: 20
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true

                    Rectangle {
                        width: 220
                        height: 220
                        radius: 110
                        color: "#1A1332"
                        border.width: 2
                        border.color: "#3B2A6A"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 220
                        Layout.preferredHeight: 220
                        Image {
                            objectName: "orvaletPicture"
                            anchors.centerIn: parent
                            width: 180
                            height: 180
                            fillMode: Image.PreserveAspectFit
                            sourceSize.width: 196
                            sourceSize.height: 196
                            source: Qt.resolvedUrl("resources/app/orvalet-charging.svg")
                        }
                    }
                    Style.TextBodyMed1 {
                        objectName: "orvaletText"
                        text: qsTr("Connect your Orvalet to the USB port.")
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }

                ColumnLayout {
                    objectName: "ringBlock"
                    visible: !page.isOrvalet
                    spacing: 0
                    Layout.fillWidth: true

                    CentralScalableImage {
                        objectName: "chargerPicture"
                        source: Qt.resolvedUrl("resources/app/connect-charger.png")
                    }
                    Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 24 }
                    ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.fillHeight: false
                        Layout.alignment: Qt.AlignTop
                        NumGrid {
                            objectName: "steps"
                            Layout.fillWidth: true
                            NumGridCounter { index: 1 }
                            NumGridText {
                                objectName: "step1"
                                text: qsTr("Rainbow lights indicate the Ring is connected and will begin charging.")
                            }
                            NumGridCounter { index: 2 }
                            NumGridText {
                                objectName: "step2"
                                text: qsTr("Connect the cable to a USB power supply.")
                                color: Style.VaxonStyleDefs.neutralWhite
                            }
                        }
                    }
                    MessageFrameWithText {
                        objectName: "importantBox"
                        firstText: qsTr("<font color=\"%1\">Important:</font> <font color=\"%2\"> The charging cable can only be attached in one direction; be sure the pins are aligned with the grooves in the ring.</font>")
                            .arg(Style.VaxonStyleDefs.neutralWhite).arg(Style.VaxonStyleDefs.neutralWhiteT85)
                        textFormat: Text.StyledText
                        enabled: false
                        hoverEnabled: false
                        Layout.topMargin: 32
                        Layout.fillWidth: true
                        Layout.fillHeight: false
                        Layout.alignment: Qt.AlignTop
                    }
                }

                Item { Layout.fillHeight: true }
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
                objectName: "doneButton"
                text: page.isOrvalet ? qsTr("Done") : qsTr("Continue")
                Layout.fillWidth: true
                onClicked: page.doneClicked()
            }
        }
    }
}
