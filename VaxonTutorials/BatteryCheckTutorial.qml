import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to read the battery from the device's lights, in three steps: show the
// charge, what the three colours mean, and the lights while charging. The
// titles carry no step number.
StepFlowTutorial {
    id: page
    objectName: "batteryCheckTutorial"

    readonly property bool isStick: deviceType === 4

    stepTitles: [TutorialStrings.batteryCheckTutorial_pageTitle1, TutorialStrings.batteryCheckTutorial_pageTitle2,
                 TutorialStrings.batteryCheckTutorial_pageTitle3]

    Component.onCompleted: console.debug("BatteryCheckTutorial: Component completed, selectedXj =", deviceType)

    ColumnLayout {
        objectName: "step1"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step1Picture"
            source: page.isStick ? "resources/QLN_Interactions.png" : "resources/XJ3_Interactions.png"
            Layout.topMargin: 11
            Layout.bottomMargin: 25
        }
        TC.NumGridTextWithRightImage {
            text: TutorialStrings.batteryCheckTutorial_page1
            rightComponent: TC.ActionIcons.actionTap1Time
            Layout.leftMargin: 17
            Layout.rightMargin: 17
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step2"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step2Picture"
            source: page.isStick ? "resources/QLN-Home-Logo.png" : "resources/XJ3-Home-Logo.png"
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Layout.maximumWidth: Math.min(196, sourceSize.width)
            Layout.maximumHeight: Math.min(196, sourceSize.height)
        }
        ColumnLayout {
            spacing: 8
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.fillWidth: true
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page2_1
                rightComponent: TC.ActionIcons.greenPulsedOnce
            }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page2_2
                rightComponent: TC.ActionIcons.yellowPulsedOnce
            }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page2_3
                rightComponent: TC.ActionIcons.redBlinkedOnce
            }
        }
        Item { Layout.preferredHeight: 33 }
        TS.SBodyMed2 {
            text: TutorialStrings.batteryCheckTutorial_page2_4
            color: TS.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 19 }
    }

    ColumnLayout {
        objectName: "step3"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step3Picture"
            source: page.isStick ? "resources/QLN_Interactions.png" : "resources/connect-charger.png"
            Layout.topMargin: 14
            Layout.bottomMargin: 14
        }
        ColumnLayout {
            spacing: 17
            Layout.leftMargin: 60
            Layout.rightMargin: 60
            Layout.fillWidth: true
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page3_1
                rightComponent: TC.RingCircles.greenRing
            }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page3_2
                rightComponent: TC.RingCircles.greenRingPulsing
            }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page3_3
                rightComponent: TC.RingCircles.yellowRingPulsing
            }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.batteryCheckTutorial_page3_4
                rightComponent: TC.RingCircles.redRingPulsing
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 19 }
    }
}
