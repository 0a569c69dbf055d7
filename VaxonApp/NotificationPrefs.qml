import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The user's consent to marketing communication, written straight into the
// settings; the store keeps it under "prefs.marketingCommunication".
Style.Page {
    id: page
    objectName: "notificationPrefs"

    signal backButtonClicked()

    function goBack() { backButtonClicked() }

    header: CommonToolbar {
        id: toolbar
        objectName: "notificationPrefsToolbar"
        pageTitle: qsTr("Notifications")
        leftButton: toolbar.backButtonComponent
        rightButton: toolbar.closeButtonComponent
        onBackButtonClicked: page.goBack()
        onCloseButtonClicked: page.goBack()
    }

    Flickable {
        id: flickable
        objectName: "notificationPrefsFlickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 0

            Style.Frame {
                objectName: "marketingFrame"
                Layout.topMargin: 48
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width

                ColumnLayout {
                    id: frameColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 24

                    RowLayout {
                        objectName: "marketingRow"
                        Layout.fillWidth: true
                        spacing: 0

                        Style.Header3Semi {
                            objectName: "marketingLabel"
                            text: qsTr("Marketing communication")
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Style.Switch {
                            id: marketingSwitch
                            objectName: "marketingSwitch"
                            checked: settings.marketingCommunicationAllowed
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            // A toggle replaces the binding by the clicked value:
                            // store the choice, then follow the setting again.
                            onToggled: {
                                settings.marketingCommunicationAllowed = checked
                                checked = Qt.binding(() => settings.marketingCommunicationAllowed)
                            }
                        }
                    }

                    Style.TextBodyMed2 {
                        objectName: "marketingExplanation"
                        text: qsTr("I want to receive personalized tips, exclusive offers, news and updates.")
                        wrapMode: Text.WordWrap
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        Layout.preferredWidth: frameColumn.width
                        Layout.maximumWidth: frameColumn.width
                    }
                }
            }
        }
    }
}
