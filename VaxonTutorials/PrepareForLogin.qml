import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Third step of the login tutorial: what must be ready before logging in, on
// a phone (NFC on) or on a desktop (the app running, the reader plugged in).
// Nothing to choose and nothing read from the device; "Next" always goes on.
TutorialStepFrame {
    id: page

    frameTitle: TutorialStrings.prepareForLogin_pageTitle.arg(page.currentStep)
    nextText: qsTr("Next")
    bodySpacing: 32

    Item { Layout.preferredHeight: 16 }

    TS.Pane {
        id: picturePane
        objectName: "picturePane"
        topPadding: 20
        bottomPadding: 20
        leftPadding: 8
        rightPadding: 8
        contentHeight: pictureRow.height
        Layout.preferredWidth: page.flickable.width
        Layout.maximumWidth: page.flickable.width

        ShrinkingPictureRow {
            id: pictureRow
            objectName: "pictureRow"
            anchors.horizontalCenter: parent.horizontalCenter
            availableWidth: picturePane.availableWidth
            leftSource: Qt.resolvedUrl("resources/nfc_icon.png")
            rightSource: Qt.resolvedUrl("resources/pc_icon.png")
            word: qsTr("or")
            gapWidth: 23
            minimumGapWidth: 8
        }
    }

    TC.NumGrid {
        objectName: "steps"
        Layout.preferredWidth: page.flickable.width
        Layout.maximumWidth: page.flickable.width

        TC.NumGridCounter { objectName: "counter1"; index: 1 }
        TC.NumGridText { objectName: "step1"; text: TutorialStrings.prepareForLogin_field1 }

        TC.NumGridCounter { objectName: "counter2"; index: 2 }
        TC.NumGridText { objectName: "step2"; text: TutorialStrings.prepareForLogin_field2 }
    }
}
