import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Last numbered step of the login tutorial: confirm the identity by holding
// the device over the phone or over the desktop's NFC reader. Instructions
// only: "Next" never waits for the device or the service.
TutorialSubPage {
    id: page

    pageTitle: TutorialStrings.confirmIdentityPage_pageTitle.arg(page.currentStep)
    helpText: qsTr("Not working?")

    onOpenHelp: helpPopup.open()

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            objectName: "mainColumnWrap"
            width: flickable.width
            spacing: 48

            Item {}

            ShrinkingPictureRow {
                id: pictureRow
                objectName: "pictureRow"
                availableWidth: flickable.width
                leftSource: Qt.resolvedUrl("resources/confirm_l.png")
                rightSource: Qt.resolvedUrl("resources/confirm_r.png")
                word: qsTr("or")
                // 8 px gaps: the row never stretches, so the gaps never
                // reach their 24 px maximum.
                gapWidth: 8
                minimumGapWidth: 8
                spacing: 5
                Layout.preferredWidth: pictureRow.fittedWidth
                Layout.maximumWidth: pictureRow.fittedWidth
                Layout.preferredHeight: pictureRow.implicitHeight
                Layout.alignment: Qt.AlignLeft
            }

            TC.NumGrid {
                objectName: "steps"
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width

                TC.NumGridCounter { objectName: "counter1"; index: 1 }
                TC.NumGridText { objectName: "step1"; text: TutorialStrings.confirmIdentityPage_field1 }

                TC.NumGridCounter { objectName: "counter2"; index: 2 }
                TC.NumGridText { objectName: "step2"; text: TutorialStrings.confirmIdentityPage_field2 }
            }

            Item {}
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.confirmIdentityPage_helpTitle
        paragraphs: [TutorialStrings.confirmIdentityPage_help1, TutorialStrings.confirmIdentityPage_help2,
                     TutorialStrings.confirmIdentityPage_help3]
        // The first two are wrapped lists; the third is a plain sentence.
        richTextParagraphs: [0, 1]
        onGoToSupportClicked: page.goToSupport()
    }
}
