import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The last screen before the staged update starts: what will be installed,
// the device on its charger, how to prepare it, the planned stages and, with a
// secure-element stage, the credential warning.
Flickable {
    id: view
    objectName: "timeToUpdateView"
    required property Item updatePage

    readonly property bool stick: updatePage.deviceType === 4
    readonly property bool secureElementShown: updatePage.secureElementStageActive || updatePage.secureElementUpdatePending

    // The first rule that holds gives the heading.
    function heading() {
        const target = updatePage.secureElementTargetVersion
        if (updatePage.secureElementStageActive && target !== "")
            return qsTr("Secure Element update: %1").arg(target)
        if (updatePage.secureElementStageActive)
            return qsTr("Secure Element update")
        if (!secureElementShown)
            return qsTr("Planned update: %1").arg(updatePage.updateVersion)
        if (target !== "")
            return qsTr("Planned update: %1\nSecure Element: %2").arg(updatePage.updateVersion).arg(target)
        return qsTr("Planned update: %1\nSecure Element: checking...").arg(updatePage.updateVersion)
    }

    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    ColumnLayout {
        id: column
        width: view.width
        height: Math.max(implicitHeight, view.height)
        spacing: 0

        Item { Layout.preferredHeight: 16 }
        Style.MBodyMed {
            objectName: "heading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // Versions come from the release service: never mark-up.
            textFormat: Text.PlainText
            color: Style.VaxonStyleDefs.neutralWhiteT85
            text: view.heading()
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
        CentralScalableImage {
            objectName: "devicePicture"
            source: view.stick ? Qt.resolvedUrl("resources/app/orvalet-charging.svg")
                               : Qt.resolvedUrl("resources/app/connect-charger.png")
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
        NumGrid {
            objectName: "steps"
            Layout.fillWidth: true
            NumGridCounter { index: 1 }
            NumGridText {
                objectName: "step1"
                text: view.stick ? qsTr("Connect your device to a USB port.")
                                 : qsTr("Connect your device to its charging cable.")
            }
            NumGridCounter { index: 2; visible: !view.stick }
            NumGridText {
                objectName: "step2"
                visible: !view.stick
                text: qsTr("Connect the cable to a USB power supply.")
            }
        }
        Style.MButtonMed {
            objectName: "stageSummary"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Style.VaxonStyleDefs.neutralWhiteT85
            // Re-read when the planned stages change.
            text: (view.updatePage.bootloaderUpdatePending, view.updatePage.firmwareUpdatePending, view.secureElementShown,
                   view.updatePage.plannedStageSummaryText())
        }
        Style.SButtonMed {
            objectName: "credentialWarning"
            Layout.fillWidth: true
            visible: view.secureElementShown
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Style.VaxonStyleDefs.redColor
            text: view.updatePage.secureElementStageActive
                  ? qsTr("This Secure Element update may permanently remove credentials stored on your device.")
                  : qsTr("This update includes a Secure Element change that may permanently remove credentials stored on your device.")
        }
        Item { Layout.fillHeight: true }
    }
}
