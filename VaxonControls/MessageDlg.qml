import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import QtQuick.Templates as T
import VaxonStyle as TS

// The modal message dialog: a red cross, a title, a description and a row of
// text buttons. Only its buttons or code close it. `buttons` holds the button
// texts; entry 0 stands at the right end, and a click reports its index.
TS.Popup {
    id: control

    property string title: ""
    property string description: ""
    property var buttons
    // How title and description are read; a user showing text from outside
    // the program (a device's or a server's reason) sets Text.PlainText.
    property int textFormat: Text.AutoText

    signal buttonClicked(int buttonIndex)

    // Tells the dialog manager (when the shell provides one) which dialog is
    // on screen, so a page can close the current dialog before showing another.
    function reportToDialogManager(opened) {
        if (typeof dialogManager === "undefined" || !dialogManager)
            return
        if (opened)
            dialogManager.dialogOpen(control)
        else
            dialogManager.dialogClosed(control)
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width - 64 : 0
    contentWidth: column.implicitWidth
    contentHeight: column.implicitHeight
    horizontalPadding: 24
    topPadding: 24
    bottomPadding: 24
    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose

    background: Rectangle {
        radius: 28
        color: "#2B2930"
    }

    T.Overlay.modal: Rectangle {
        color: "#A6030711"
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    // One answer per opening: once the dialog starts to close (by a button
    // or by code) its buttons stay visible during the fade but no longer
    // answer, so a double click cannot report twice or contradict itself.
    QtObject {
        id: internal
        property bool acceptsAnswer: false
    }

    onAboutToShow: {
        internal.acceptsAnswer = true
        reportToDialogManager(true)
    }
    onAboutToHide: internal.acceptsAnswer = false
    onClosed: reportToDialogManager(false)

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0
        clip: true

        Image {
            objectName: "crossIcon"
            // Decoded when the dialog shows, not with the window that holds it.
            source: control.visible ? Qt.resolvedUrl("resources/popup/CrossIcon.png") : ""
            Layout.alignment: Qt.AlignHCenter
        }

        TS.TextBodyMed {
            objectName: "titleLabel"
            text: control.title
            textFormat: control.textFormat
            font.pixelSize: 24
            color: "#E6E0E9"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
            Layout.topMargin: 16
        }

        TS.TextBodyMed {
            objectName: "descriptionLabel"
            text: control.description
            textFormat: control.textFormat
            font.pixelSize: 14
            color: "#CAC4D0"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
            Layout.topMargin: 16
            Layout.bottomMargin: 4
        }

        RowLayout {
            objectName: "buttonRow"
            spacing: 8
            layoutDirection: Qt.RightToLeft
            // A nested layout would fill the column's width and spread the
            // buttons; this row keeps its own width at the right edge.
            Layout.fillWidth: false
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: column.width

            Repeater {
                model: control.buttons

                QQC.Button {
                    id: dialogButton

                    required property int index
                    required property var modelData

                    objectName: "dialogButton" + index
                    text: modelData
                    topPadding: 10
                    bottomPadding: 10
                    leftPadding: 12
                    rightPadding: 12
                    hoverEnabled: settings.isDesktopApp

                    contentItem: TS.SButtonMed {
                        text: dialogButton.text
                        font.pixelSize: 14
                        color: dialogButton.hovered ? TS.VaxonStyleDefs.neutralWhite : "#D0BCFF"
                    }

                    background: Rectangle {
                        implicitWidth: 60
                        implicitHeight: 40
                        visible: dialogButton.pressed || dialogButton.hovered
                        color: dialogButton.pressed ? TS.VaxonStyleDefs.primary100 : "#2B2930"
                        opacity: dialogButton.pressed ? 0.1 : 1.0
                        border.color: TS.VaxonStyleDefs.primaryMain
                        border.width: dialogButton.visualFocus ? 2 : 0
                    }

                    // The page's handler runs while the dialog fades out, so
                    // it may open another dialog at once.
                    onClicked: {
                        if (!internal.acceptsAnswer)
                            return
                        control.close()
                        control.buttonClicked(index)
                    }
                }
            }
        }
    }
}
