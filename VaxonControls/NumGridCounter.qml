import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// The step number of a numbered instruction, level with the first line of
// its text. Pages set index; without it the cell shows its row plus one.
TS.SBodyMed1 {
    property int index: Layout.row + 1

    text: index
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    textFormat: Text.RichText
    topPadding: 0
    Layout.minimumWidth: 21
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
}
