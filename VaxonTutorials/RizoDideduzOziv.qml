import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// One card of the light-pattern legend: the situations as pills, the
// pattern's picture and name side by side, a divider and the meaning.
TS.Pane {
    id: page

    property list<string> cardTags
    property Component cardIcons: null
    property string cardDescription
    property string cardMeaning
    // The word between two pills ("or" for alternatives); empty for none.
    property string cardSeparator

    padding: 24

    ColumnLayout {
        id: column
        width: page.availableWidth
        spacing: 0

        ListView {
            id: tagRow
            objectName: "tagRow"
            visible: page.cardTags.length > 0
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: page.cardTags
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
            Layout.preferredHeight: 44
            Layout.bottomMargin: 32

            delegate: Row {
                required property string modelData
                required property int index
                height: tagRow.height
                spacing: 8

                TS.XSBodyMed {
                    objectName: "tagSeparator"
                    text: page.cardSeparator
                    visible: page.cardSeparator !== "" && index > 0
                    anchors.verticalCenter: parent.verticalCenter
                }
                TS.XXSBodyMed {
                    objectName: "tagPill"
                    text: modelData
                    anchors.verticalCenter: parent.verticalCenter
                    // The pill is never smaller than its background's own size.
                    width: Math.max(implicitWidth, implicitBackgroundWidth)
                    height: Math.max(implicitHeight, implicitBackgroundHeight)
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    background: TS.RectangleWithCustomBorder {
                        implicitWidth: 64
                        implicitHeight: 44
                        borderRadius: 16
                        borderWidth: 1
                        interiorColor: TS.VaxonStyleDefs.neutralWhite
                        interiorOpacity: 0.05
                        borderColor: TS.VaxonStyleDefs.neutralWhite
                        borderOpacity: 0.10
                    }
                }
            }
        }

        RowLayout {
            objectName: "pictureRow"
            spacing: 0
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width

            Loader {
                objectName: "cardPicture"
                sourceComponent: page.cardIcons
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            TS.Header3Semi {
                objectName: "cardTitle"
                text: page.cardDescription
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
                color: TS.VaxonStyleDefs.neutralWhite
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            }
        }

        Rectangle {
            color: TS.VaxonStyleDefs.neutralWhiteT20
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Layout.topMargin: 16
            Layout.bottomMargin: 16
        }

        TS.SBodyMed {
            objectName: "cardMeaning"
            text: page.cardMeaning
            color: TS.VaxonStyleDefs.neutralWhiteT85
            wrapMode: Text.WordWrap
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
        }
    }
}
