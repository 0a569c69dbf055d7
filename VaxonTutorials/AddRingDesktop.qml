import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Desktop step of the security-key tutorial: where in an online service's
// security settings in a desktop browser the device is added as an external
// security key. Two swipeable pictures over three numbered steps; "Next"
// alone below.
ServiceStepPage {
    id: page

    titleText: TutorialStrings.addRingDesktop_pageTitle
    nextText: qsTr("Next")

    ColumnLayout {
        id: carousel
        spacing: 0
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        // No size of its own: the picture on show gives it.
        QQC.SwipeView {
            id: swipeView
            objectName: "pictureSwipe"
            clip: true
            Layout.alignment: Qt.AlignHCenter

            Image {
                objectName: "securityKeysPicture"
                source: Qt.resolvedUrl("resources/security_keys.png")
            }
            Image {
                objectName: "browserPromptPicture"
                source: Qt.resolvedUrl("resources/google_keys.png")
            }
        }

        TS.PageIndicator {
            objectName: "pictureIndicator"
            count: swipeView.count
            currentIndex: swipeView.currentIndex
            Layout.alignment: Qt.AlignHCenter
        }
    }

    TC.NumGrid {
        objectName: "steps"
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TC.NumGridCounter { index: 1 }
        TC.NumGridText { text: TutorialStrings.addRingDesktop_field1 }
        TC.NumGridCounter { index: 2 }
        TC.NumGridText { text: TutorialStrings.addRingDesktop_field2 }
        TC.NumGridCounter { index: 3 }
        TC.NumGridText { text: TutorialStrings.addRingDesktop_field3 }
    }
}
