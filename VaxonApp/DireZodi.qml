import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// A static ring page: logo, a placeholder frame, the product's name and
// generation and a battery hint above a tab bar that switches nothing. It
// reads no device data; the body texts are fixed English texts.
Style.Page {
    id: page
    objectName: "direZodi"

    property bool tabBarVisible: true

    Flickable {
        id: flickable
        objectName: "direZodiFlickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 0

            Image {
                objectName: "logo"
                source: Qt.resolvedUrl("resources/app/logo.png")
                sourceSize.height: 28
                fillMode: Image.PreserveAspectFit
                smooth: true
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 16
            }

            MessageFrame {
                id: placeholderFrame
                objectName: "placeholderFrame"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.topMargin: 48
                Layout.bottomMargin: 48
                contentItem: ColumnLayout {
                    width: placeholderFrame.availableWidth
                    Style.Label {
                        objectName: "placeholderText"
                        text: "illustration placeholder"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.maximumWidth: column.width
                    }
                }
            }

            Style.Header1 {
                objectName: "title"
                text: "Vaxon Ring"
                horizontalAlignment: Text.AlignHCenter
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
            }

            Style.Header4SemiUp {
                objectName: "generation"
                text: "GEN2"
                color: Style.VaxonStyleDefs.neutralWhiteT70
                horizontalAlignment: Text.AlignHCenter
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.bottomMargin: 48
            }

            Style.Header2Med {
                objectName: "batteryHint"
                text: "Wear your ring and knock once to check battery level"
                color: Style.VaxonStyleDefs.neutralWhiteT65
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.bottomMargin: 48
            }
        }
    }

    footer: Style.TabBar {
        objectName: "direZodiTabBar"
        width: page.width
        visible: page.tabBarVisible

        TabBarButton {
            objectName: "ringTabButton"
            text: qsTr("Ring")
            icon.source: Qt.resolvedUrl("resources/app/Type-Ring.png")
        }
        TabBarButton {
            objectName: "supportTabButton"
            text: qsTr("Support")
            icon.source: Qt.resolvedUrl("resources/app/Type-Support.png")
        }
        TabBarButton {
            objectName: "aboutTabButton"
            text: qsTr("About")
            icon.source: Qt.resolvedUrl("resources/app/Type-Info.png")
        }
    }
}
