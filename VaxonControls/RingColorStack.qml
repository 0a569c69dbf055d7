import QtQuick

// The rainbow: six overlapping colour discs in a row. Shown one pixel
// narrower than the picture so it lines up with the 84 px rows it sits in.
Image {
    source: Qt.resolvedUrl("resources/colors/All_Colors.png")
    sourceSize: Qt.size(84, 40)
}
