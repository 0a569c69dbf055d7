import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// The text of a numbered instruction: rich text in light grey that wraps in
// its own column; key words may be tagged in full white by the page.
TS.SBodyMed2 {
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    // Word wrap is switched on once the item is complete: rich text that
    // wraps before it has a width reports the narrow size of its longest word,
    // and an enclosing layout keeps row heights taken from that size. It is a
    // binding of this type, so a wrap mode that a page gives (a value or a
    // binding) replaces it and is never touched.
    wrapMode: layoutFix.completed ? Text.WordWrap : Text.NoWrap
    textFormat: Text.RichText
    color: TS.VaxonStyleDefs.neutralWhiteT85
    topPadding: 0
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    Layout.fillWidth: true

    QtObject {
        id: layoutFix
        property bool completed: false
    }

    Component.onCompleted: layoutFix.completed = true
}
