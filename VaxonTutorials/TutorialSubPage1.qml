import QtQuick
import QtQuick.Layouts

// A tutorial step whose body is one picture with the using page's content
// (bottomContent) under it, scrolling between the fixed header and footer.
TutorialSubPage {
    id: page

    property url imageUrl
    property Component bottomContent

    Flickable {
        id: flickable
        objectName: "stepFlickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 48

            Item {}
            Image {
                objectName: "stepImage"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: flickable.width
                source: page.imageUrl
                fillMode: Image.PreserveAspectFit
            }
            Loader {
                objectName: "bottomContentLoader"
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                sourceComponent: page.bottomContent
            }
            Item {}
        }
    }
}
