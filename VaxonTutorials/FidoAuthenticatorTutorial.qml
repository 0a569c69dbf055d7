import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to use the device as a FIDO authenticator, in three steps: over
// Bluetooth, over NFC, and added to online services, with a link to the
// maker's list of supported services. The catalogue numbers these texts 2, 1,
// 3; they show as steps 1, 2, 3. Only the NFC pictures depend on the device.
StepFlowTutorial {
    id: page
    objectName: "fidoAuthenticatorTutorial"

    readonly property bool isStick: deviceType === 4

    stepTitles: [TutorialStrings.fidoAuthenticatorTutoria_pageTitle2, TutorialStrings.fidoAuthenticatorTutoria_pageTitle1,
                 TutorialStrings.fidoAuthenticatorTutoria_pageTitle3]

    // The integrations page of the maker's web site (settings.makerWebSite,
    // https outside loopback), opened in the user's browser.
    function openIntegrations() {
        Qt.openUrlExternally(settings.makerWebSite + "/integrations")
    }

    component StepList: TC.NumGrid {
        property string line1
        property string line2
        property string line3
        rowSpacing: 24
        Layout.fillWidth: true
        TC.NumGridCounter { index: 1 }
        TC.NumGridText { text: line1; font.weight: 700 }
        TC.NumGridCounter { index: 2 }
        TC.NumGridText { text: line2 }
        TC.NumGridCounter { index: 3 }
        TC.NumGridText { text: line3 }
    }

    ColumnLayout {
        objectName: "step1"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step1Picture"
            source: "resources/BluetoothActive.png"
            Layout.topMargin: 17
            Layout.bottomMargin: 17
            Layout.maximumHeight: Math.min(213, sourceSize.height)
        }
        StepList {
            line1: TutorialStrings.fidoAuthenticatorTutoria_page2_line1
            line2: TutorialStrings.fidoAuthenticatorTutoria_page2_line2
            line3: TutorialStrings.fidoAuthenticatorTutoria_page2_line3
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step2"
        spacing: 0

        RowLayout {
            objectName: "nfcPictures"
            spacing: 16
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 17
            Layout.bottomMargin: 17
            Layout.maximumWidth: parent.width
            Layout.maximumHeight: 213

            TC.CentralScalableImage {
                objectName: "ringNfcPicture"
                visible: !page.isStick
                source: "resources/NfcInteraction.png"
                Layout.maximumHeight: Math.min(213, sourceSize.height)
            }
            TC.CentralScalableImage {
                objectName: "stickNfcPicture1"
                visible: page.isStick
                source: "resources/NfcInteractionQln-1.png"
                Layout.maximumWidth: 180
                Layout.maximumHeight: 180
            }
            TC.CentralScalableImage {
                objectName: "stickNfcPicture2"
                visible: page.isStick
                source: "resources/NfcInteractionQln-2.png"
                Layout.maximumWidth: 180
                Layout.maximumHeight: 180
            }
        }
        StepList {
            line1: TutorialStrings.fidoAuthenticatorTutoria_page1_line1
            line2: TutorialStrings.fidoAuthenticatorTutoria_page1_line2
            line3: TutorialStrings.fidoAuthenticatorTutoria_page1_line3
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step3"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step3Picture"
            source: "resources/Browser.png"
            Layout.topMargin: 17
            Layout.bottomMargin: 49
            Layout.maximumHeight: Math.min(213, sourceSize.height)
        }
        TS.SBodyMed2 {
            text: TutorialStrings.fidoAuthenticatorTutoria_page3_line1
            color: TS.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.bottomMargin: 65
        }
        TS.Button {
            objectName: "integrationsButton"
            text: qsTr("<b>See full list of FIDO supported services</b>")
            innerColor: "white"
            borderColor: "white"
            primaryButtonOpacity: 0.2
            primaryButtonPressedOpacity: 0.1
            borderOpacity: 0.1
            primaryButtonRadius: 29
            Layout.fillWidth: true
            Layout.preferredHeight: 58
            onClicked: page.openIntegrations()
        }
        Item { Layout.fillHeight: true }
    }
}
