import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to charge the device: put it on its charger, the light patterns while it
// charges, how long it takes, and two warning patterns. Only the picture at
// the top depends on the device. The texts are the catalogue's as written:
// the second warning repeats the first one's words, and the help sheet is the
// authentication help.
OnePageHowTo {
    id: page
    objectName: "chargeTutorial"

    readonly property int deviceType: deviceTypeSource.value

    pageTitle: TutorialStrings.chargeTutorial_pageTitle

    TutorialDeviceType { id: deviceTypeSource }

    component RowWithIcon: RowLayout {
        id: rowWithIconControl
        property Component icon
        property string text
        spacing: 16
        Layout.fillWidth: true
        Loader {
            sourceComponent: rowWithIconControl.icon
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
        TS.SBodyMed {
            text: rowWithIconControl.text
            textFormat: Text.RichText
            color: TS.VaxonStyleDefs.neutralWhiteT85
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
    component BodyText: TS.SBodyMed {
        color: TS.VaxonStyleDefs.neutralWhiteT85
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    component StepNumber: TS.SBodyMed {
        Layout.preferredWidth: 24
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    }

    helpComponent: ColumnLayout {
        id: help
        spacing: 40
        TS.Header2SemiM {
            objectName: "helpTitle"
            text: TutorialStrings.chargeTutorial_helpTitle
            color: TS.VaxonStyleDefs.neutralWhite
            wrapMode: Text.WordWrap
            Layout.maximumWidth: help.width
        }
        ColumnLayout {
            spacing: 16
            Layout.preferredWidth: help.width
            TS.TextBodyMed1 {
                objectName: "helpText"
                text: TutorialStrings.chargeTutorial_helpText
                textFormat: Text.RichText
                color: TS.VaxonStyleDefs.neutralWhite
                wrapMode: Text.WordWrap
                Layout.maximumWidth: help.width
                Layout.preferredWidth: help.width
            }
        }
    }

    TC.CentralScalableImage {
        objectName: "chargerPicture"
        source: page.deviceType === 4 ? "resources/orvalet-charging.svg" : "resources/connect-charger.png"
        sourceSize: page.deviceType === 4 ? Qt.size(196, 196) : undefined
    }

    GridLayout {
        objectName: "steps"
        columns: 2
        rowSpacing: 8
        columnSpacing: 20
        Layout.preferredWidth: page.width - 40
        Layout.maximumWidth: page.width - 40

        StepNumber { text: "1" }
        BodyText { text: TutorialStrings.chargeTutorial_field1 }
        StepNumber { text: "2" }
        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true
            BodyText { text: TutorialStrings.chargeTutorial_field2 }
            TC.RingColorStack { Layout.bottomMargin: 8 }
        }
        StepNumber { text: "3" }
        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true
            BodyText { text: TutorialStrings.chargeTutorial_field3 }
            RowWithIcon { icon: TC.RingCircles.greenRing; text: TutorialStrings.chargeTutorial_field4 }
            RowWithIcon { icon: TC.RingCircles.greenRingFast; text: TutorialStrings.chargeTutorial_field5 }
            RowWithIcon { icon: TC.RingCircles.yellowRingFast; text: TutorialStrings.chargeTutorial_field6 }
            RowWithIcon { icon: TC.RingCircles.redRingFast; text: TutorialStrings.chargeTutorial_field7 }
        }
    }

    InfoPane {
        text: TutorialStrings.chargeTutorial_pane
        horizontalPadding: 16
        verticalPadding: 16
        Layout.topMargin: 48
    }

    TS.Pane {
        id: warnings
        objectName: "warnings"
        horizontalPadding: 16
        verticalPadding: 24
        Layout.topMargin: 24
        Layout.fillWidth: true

        contentItem: ColumnLayout {
            id: warningColumn
            spacing: 16

            TS.Header3Semi {
                text: TutorialStrings.chargeTutorial_header2
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            // Each grid stands in one row from a width up, below it stacks
            // its pictures and text in one column. A grid fills the box, so
            // the box's width is the grid's (reading the grid's own width
            // would feed the grid's columns back into its width).
            GridLayout {
                id: firstPattern
                objectName: "firstPattern"
                columns: warningColumn.width < 200 ? 1 : 3
                rowSpacing: 16
                columnSpacing: 16
                Layout.fillWidth: true
                Layout.maximumWidth: warningColumn.width
                Loader { sourceComponent: TC.RingCircles.yellowRing }
                Loader { sourceComponent: TC.RingCircles.redRingPulsing }
                BodyText { objectName: "firstPatternText"; text: TutorialStrings.chargeTutorial_pane_field1 }
            }
            BodyText { text: TutorialStrings.chargeTutorial_pane_field2 }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: TS.VaxonStyleDefs.neutralWhiteT20
            }
            GridLayout {
                id: secondPattern
                objectName: "secondPattern"
                columns: warningColumn.width < 280 ? 1 : 5
                rowSpacing: 16
                columnSpacing: 16
                Layout.fillWidth: true
                Layout.maximumWidth: warningColumn.width
                Loader { sourceComponent: TC.RingCircles.redRingPulsing }
                Loader { sourceComponent: TC.RingCircles.orangeRingPulsing }
                Image { source: "resources/vector.png"; Layout.preferredWidth: 22; Layout.preferredHeight: 18 }
                Image { source: "resources/action-2m.png"; Layout.preferredWidth: 34; Layout.preferredHeight: 37 }
                BodyText { objectName: "secondPatternText"; text: TutorialStrings.chargeTutorial_pane_field3 }
            }
            BodyText { text: TutorialStrings.chargeTutorial_pane_field4 }
        }
    }
}
