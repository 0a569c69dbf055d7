import QtQuick
import QtQuick.Layouts

// Numbered instructions: counters in the first column, step texts in the
// second. Hidden children take no cell, so pages hide a counter together
// with its text.
GridLayout {
    columns: 2
    columnSpacing: 8
    rowSpacing: 8
    Layout.fillHeight: false
}
