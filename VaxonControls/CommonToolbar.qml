import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The standard page header: a row of up to two image buttons, the page title
// under it and an optional area below the title. Each button reports itself
// by a signal of its own; the page decides what it means.
TS.ToolBar {
    id: root

    property int appMargins: settings.gutterSize
    property string pageTitle
    property int pageTitleAlignment: Text.AlignLeft
    property int titleLoaderMiminumHeight: 36

    readonly property Component backButtonComponent: Component {
        TC.BackButtonComponent {
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Layout.fillHeight: true
            Layout.fillWidth: false
            onClicked: root.backButtonClicked()
        }
    }
    readonly property Component closeButtonComponent: Component {
        TC.CloseButtonComponent {
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Layout.fillHeight: true
            Layout.fillWidth: false
            onClicked: root.closeButtonClicked()
        }
    }
    readonly property Component searchButtonComponent: Component {
        TC.SearchButtonComponent {
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Layout.fillHeight: true
            Layout.fillWidth: false
            onClicked: root.searchButtonClicked()
        }
    }
    readonly property Component infoButtonComponent: Component {
        TC.InfoButtonComponent {
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Layout.fillHeight: true
            Layout.fillWidth: false
            onClicked: root.infoButtonClicked()
        }
    }
    readonly property Component supportButtonComponent: Component {
        TC.SupportButtonComponent {
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Layout.fillHeight: true
            Layout.fillWidth: false
            onClicked: root.supportButtonClicked()
        }
    }

    property Component leftButton: null
    property Component rightButton: null

    property Component toolButtonArea: Component {
        RowLayout {
            Loader {
                objectName: "leftButtonLoader"
                sourceComponent: root.leftButton
                // An empty slot takes no room in the row.
                visible: item !== null
                Layout.leftMargin: 9
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Loader {
                objectName: "rightButtonLoader"
                sourceComponent: root.rightButton
                visible: item !== null
                Layout.rightMargin: 9
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            }
        }
    }

    property Component titleArea: Component {
        TS.Header2SemiL {
            text: root.pageTitle
            horizontalAlignment: root.pageTitleAlignment
            wrapMode: Text.WordWrap
        }
    }

    property Component bottomArea: Component {
        Item {}
    }

    signal backButtonClicked()
    signal closeButtonClicked()
    signal searchButtonClicked()
    signal infoButtonClicked()
    signal supportButtonClicked()

    leftPadding: 0
    rightPadding: 0
    topPadding: 16
    bottomPadding: 0

    ColumnLayout {
        id: column
        width: root.availableWidth
        spacing: 0

        Loader {
            objectName: "toolButtonAreaLoader"
            sourceComponent: root.toolButtonArea
            z: 1
            Layout.minimumHeight: 24
            // Follows the loaded item, also when a page swaps in a smaller
            // one: the layout does not see a loader shrink by itself.
            Layout.preferredHeight: item ? item.implicitHeight : 0
            Layout.leftMargin: root.appMargins
            Layout.rightMargin: root.appMargins
            Layout.fillWidth: true
            Layout.preferredWidth: column.width - 2 * root.appMargins
            Layout.maximumWidth: column.width - 2 * root.appMargins
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 16
            Layout.maximumHeight: 16
        }

        Loader {
            objectName: "titleAreaLoader"
            sourceComponent: root.titleArea
            z: 10
            Layout.fillWidth: true
            Layout.minimumHeight: root.titleLoaderMiminumHeight
            Layout.preferredHeight: item ? item.implicitHeight : 0
            Layout.leftMargin: root.appMargins
            Layout.rightMargin: root.appMargins
            Layout.preferredWidth: column.width - 2 * root.appMargins
            Layout.maximumWidth: column.width - 2 * root.appMargins
        }

        Loader {
            objectName: "bottomAreaLoader"
            sourceComponent: root.bottomArea
            // The column's width as a layout setting: a plain width binding is
            // overridden by the column, which would shrink the area to nothing.
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            z: 1
        }
    }
}
