import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Phone step of the security-key tutorial: where in an online service's
// settings on a phone the device is added as an external security key. Three
// swipeable phone screens over three numbered steps; "Next" alone below.
ServiceStepPage {
    id: page

    // Two pictures made with the page for a caller to place; the page itself
    // shows neither.
    property list<Image> images: [
        Image {
            objectName: "accountSettingsPicture"
            source: Qt.resolvedUrl("resources/auth_method_mobile.png")
            Layout.preferredWidth: 261
            Layout.preferredHeight: 210
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        },
        Image {
            objectName: "desktopPicture"
            source: Qt.resolvedUrl("resources/desktop.png")
            Layout.preferredWidth: 261
            Layout.preferredHeight: 210
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        }
    ]

    titleText: TutorialStrings.addYourDireZodi_pageTitle
    nextText: qsTr("Next")

    ColumnLayout {
        spacing: 0
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        QQC.SwipeView {
            id: swipeView
            objectName: "pictureSwipe"
            clip: true
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
            Layout.preferredHeight: currentItem ? currentItem.implicitHeight : 0

            // Each picture is decoded within its box with its proportions
            // kept; all three are narrower than their boxes, so the width is
            // what limits them (with a fill mode and both sides given, Qt
            // lets the height decide and the width overshoots).
            Repeater {
                model: [
                    { picture: "resources/passkeys.png", width: 210 },
                    { picture: "resources/sign_in.png", width: 230 },
                    { picture: "resources/sec_key.png", width: 213 }
                ]
                Image {
                    required property var modelData
                    source: Qt.resolvedUrl(modelData.picture)
                    sourceSize.width: modelData.width
                    fillMode: Image.PreserveAspectFit
                }
            }
        }

        TS.PageIndicator {
            objectName: "pictureIndicator"
            count: swipeView.count
            currentIndex: swipeView.currentIndex
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        }
    }

    ColumnLayout {
        id: stepsColumn
        spacing: 24
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TC.NumGrid {
            objectName: "steps"
            Layout.fillWidth: true

            TC.NumGridCounter { index: 1 }
            TC.NumGridText { text: TutorialStrings.addYourDireZodi_field1 }
            TC.NumGridCounter { index: 2 }
            TC.NumGridText { text: TutorialStrings.addYourDireZodi_field2 }
            TC.NumGridCounter { index: 3 }
            TC.NumGridText { text: TutorialStrings.addYourDireZodi_field3 }
        }
    }
}
