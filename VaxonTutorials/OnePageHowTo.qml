import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// A how-to on one scrolling page: the title with a close button, the page's
// content (declared by the using page), then "Close" and "Not working?",
// which opens the page's help sheet. The page only reports: close from the
// header, the button and the window's back; goToSupport when the sheet asks
// for support (no sheet here offers that button).
TS.Page {
    id: page

    signal close()
    signal goToSupport()

    property string pageTitle
    property alias helpComponent: helpPopup.helpComponent
    readonly property alias helpPopup: helpPopup
    default property alias content: contentColumn.data

    function goBack() { close() }

    background: Item {}

    header: TC.CommonToolbar {
        objectName: "howToToolbar"
        pageTitle: page.pageTitle
        rightButton: closeButtonComponent
        onCloseButtonClicked: page.close()
    }

    // The page's own body; the using page's children go to the content column.
    contentData: [
        Flickable {
            id: flickable
            objectName: "flickable"
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.bottomMargin: settings.bottomSpacing
            bottomMargin: settings.bottomSpacing
            clip: true
            contentWidth: width
            contentHeight: mainColumnWrap.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: mainColumnWrap
                objectName: "mainColumnWrap"
                width: flickable.width
                spacing: 0

                ColumnLayout {
                    id: contentColumn
                    spacing: 0
                    Layout.fillWidth: true
                }

                ColumnLayout {
                    spacing: 8
                    Layout.topMargin: 56
                    Layout.preferredWidth: mainColumnWrap.width
                    Layout.maximumWidth: mainColumnWrap.width
                    TS.Button {
                        objectName: "closeButton"
                        text: qsTr("Close")
                        Layout.fillWidth: true
                        onClicked: page.close()
                    }
                    TC.PrimaryBlackButton {
                        objectName: "notWorkingButton"
                        text: qsTr("Not working?")
                        Layout.fillWidth: true
                        onClicked: helpPopup.open()
                    }
                }
            }
        }
        ,
        TC.HelpPopup {
            id: helpPopup
            objectName: "helpPopup"
            onGoToSupportClicked: page.goToSupport()
        }
    ]
}
