import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A tutorial step whose body is a row of pictures the user swipes through,
// a page indicator under them and the using page's content (bottomContent)
// under that, scrolling between the fixed header and footer.
TutorialSubPage {
    id: page

    property list<url> imageUrls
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
            ColumnLayout {
                Layout.preferredWidth: flickable.width
                spacing: 24

                TS.SwipeView {
                    id: swipeView
                    objectName: "pictureSwipe"
                    Layout.preferredWidth: flickable.width
                    Layout.preferredHeight: implicitHeight
                    clip: true

                    Repeater {
                        model: page.imageUrls
                        Loader {
                            required property url modelData
                            sourceComponent: Image {
                                source: modelData
                                fillMode: Image.PreserveAspectFit
                            }
                        }
                    }
                }
                TS.PageIndicator {
                    objectName: "pictureIndicator"
                    Layout.alignment: Qt.AlignHCenter
                    count: swipeView.count
                    currentIndex: swipeView.currentIndex
                }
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
