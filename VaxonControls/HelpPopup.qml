import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A bottom sheet with help content over a "Got it" button, and optionally a
// second button that closes the sheet and then asks the page to go on
// elsewhere (goToSupportClicked, once the sheet has finished closing).
BaseDragPopup {
    id: control

    property Component helpComponent
    property string firstButtonText: qsTr("Got it")
    property string secondButtonText: ""
    property bool supportButtonClicked: false

    signal goToSupportClicked()

    // Once the sheet starts to close (by "Got it" or by code) the second
    // button, still visible during the fade, no longer asks for support.
    QtObject {
        id: internal
        property bool closing: false
    }

    onAboutToShow: internal.closing = false
    onAboutToHide: internal.closing = true

    onClosed: {
        if (supportButtonClicked) {
            supportButtonClicked = false
            goToSupportClicked()
        }
    }

    popupBodyComponent: ColumnLayout {
        id: helpBody
        spacing: 24

        Loader {
            objectName: "helpContent"
            sourceComponent: control.helpComponent
            Layout.preferredWidth: helpBody.width
            Layout.maximumWidth: helpBody.width
        }

        ColumnLayout {
            id: buttonColumn
            spacing: 8
            Layout.preferredWidth: helpBody.width
            Layout.maximumWidth: helpBody.width

            TS.Button {
                objectName: "firstButton"
                text: control.firstButtonText
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: buttonColumn.width
                onClicked: control.close()
            }

            PrimaryBlackButton {
                objectName: "secondButton"
                text: control.secondButtonText
                visible: control.secondButtonText !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: buttonColumn.width
                onClicked: {
                    if (internal.closing)
                        return
                    control.supportButtonClicked = true
                    control.close()
                }
            }
        }
    }
}
