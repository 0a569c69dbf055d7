import QtQuick
import VaxonStyle as TS

// The recent searches under the heading "Recent searches", newest first as
// the model gives them. A click reports the entry's text; the list never
// changes the model.
ListView {
    id: list

    // A RecentSearchesModel (role "search_text"), or null for an empty list.
    property var supportModel: null

    signal searchItemClicked(string value)

    model: supportModel
    highlightFollowsCurrentItem: false
    highlight: Item {}

    header: TS.Header3Semi {
        objectName: "recentSearchesHeading"
        text: qsTr("Recent searches")
        elide: Text.ElideRight
        width: list.width
    }

    add: Transition {
        NumberAnimation { properties: "x,y"; from: 100; duration: 100 }
    }

    removeDisplaced: Transition {
        NumberAnimation { properties: "x,y"; duration: 100 }
    }

    remove: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; to: 0; duration: 100 }
            NumberAnimation { properties: "x,y"; to: 100; duration: 100 }
        }
    }

    delegate: SearchElement {
        id: entry

        required property string search_text
        required property int index

        text: search_text
        width: list.width
        onClicked: list.searchItemClicked(search_text)

        Rectangle {
            objectName: "separator"
            width: entry.width
            height: 1
            y: entry.height - 1
            color: TS.VaxonStyleDefs.neutralWhiteT20
        }
    }
}
