import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to read the battery level from the device itself: wear it, knock once,
// and read the colour of its light. A framed box covers the two answers that
// carry no level. Fixed texts and pictures; it reads no device state.
TS.Page {
    id: page
    objectName: "checkBatteryLevel"

    signal close()

    component BodyText: TS.SBodyMed {
        color: TS.VaxonStyleDefs.neutralWhiteT85
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    background: Item {}

    header: TC.CommonToolbar {
        objectName: "batteryLevelToolbar"
        pageTitle: TutorialStrings.checkBatteryLevel_pageTitle
        rightButton: closeButtonComponent
        onCloseButtonClicked: page.close()
    }

    ListModel {
        id: lightList
        Component.onCompleted: {
            append({ "circle": TC.RingCircles.greenRing, "text": TutorialStrings.checkBatteryLevel_model1 })
            append({ "circle": TC.RingCircles.yellowRing, "text": TutorialStrings.checkBatteryLevel_model2 })
            append({ "circle": TC.RingCircles.redRing, "text": TutorialStrings.checkBatteryLevel_model3 })
        }
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        anchors.bottomMargin: settings.bottomSpacing
        bottomMargin: settings.bottomSpacing
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            objectName: "column"
            width: flickable.width
            spacing: 40

            Image {
                objectName: "knockPicture"
                source: "resources/knock-xj2.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 48
                Layout.bottomMargin: 8
                Layout.preferredWidth: Math.min(column.width, 213)
                Layout.preferredHeight: Layout.preferredWidth
            }

            GridLayout {
                columns: 2
                columnSpacing: 20
                rowSpacing: 8
                Layout.fillWidth: true

                TS.SBodyMed { text: "1"; Layout.alignment: Qt.AlignTop }
                BodyText { text: TutorialStrings.checkBatteryLevel_field1; Layout.alignment: Qt.AlignTop }

                TS.SBodyMed { text: "2"; Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    BodyText { text: TutorialStrings.checkBatteryLevel_field2 }
                    Image { source: "resources/knock-once.png"; Layout.preferredWidth: 111; Layout.preferredHeight: 41 }
                }

                TS.SBodyMed { text: "3"; Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    id: lightColumn
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    BodyText { text: TutorialStrings.checkBatteryLevel_field3 }
                    Repeater {
                        objectName: "lightRows"
                        model: lightList
                        delegate: RowLayout {
                            id: ledRow
                            required property Component circle
                            required property string text
                            spacing: 16
                            Layout.fillWidth: true
                            Loader {
                                objectName: "lightPicture"
                                sourceComponent: ledRow.circle
                                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                            }
                            TS.TextBodyMed2 {
                                objectName: "lightText"
                                text: ledRow.text
                                color: TS.VaxonStyleDefs.neutralWhiteT85
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                            }
                        }
                    }
                }
            }

            TS.Pane {
                id: box
                horizontalPadding: 16
                verticalPadding: 24
                Layout.fillWidth: true

                // Word wrap starts once the box is complete: a heading that
                // wraps before it has its width reports the height of several
                // lines, and the enclosing layouts keep that height.
                property bool complete: false
                Component.onCompleted: complete = true

                contentItem: ColumnLayout {
                    spacing: 8

                    ColumnLayout {
                        spacing: 16
                        Layout.fillWidth: true
                        TS.Header3Semi {
                            text: TutorialStrings.checkBatteryLevel_pane
                            wrapMode: box.complete ? Text.WordWrap : Text.NoWrap
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            spacing: 16
                            Layout.fillWidth: true
                            Image {
                                source: "resources/blinks-red-twice.png"
                                Layout.preferredWidth: 111
                                Layout.preferredHeight: 41
                                Layout.alignment: Qt.AlignVCenter
                            }
                            TS.SBodyMed {
                                text: TutorialStrings.checkBatteryLevel_pane_field
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 24
                        Layout.fillWidth: true
                        BodyText { text: TutorialStrings.checkBatteryLevel_pane2 }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                            color: TS.VaxonStyleDefs.neutralWhiteT20
                        }
                        RowLayout {
                            spacing: 16
                            Layout.fillWidth: true
                            Loader { sourceComponent: TC.RingCircles.blueRingFast; Layout.alignment: Qt.AlignVCenter }
                            TS.SBodyMed {
                                text: TutorialStrings.checkBatteryLevel_pane_field2
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                            }
                        }
                    }
                    TS.SBodyMed {
                        text: TutorialStrings.checkBatteryLevel_footer
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            TS.Button {
                objectName: "gotItButton"
                text: qsTr("Got it")
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: settings.bottomSpacing
                onClicked: page.close()
            }
        }
    }
}
