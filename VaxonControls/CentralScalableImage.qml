import QtQuick
import QtQuick.Layouts

// A picture centred in a column that shrinks to fit but never grows beyond
// its own pixel size.
Image {
    fillMode: Image.PreserveAspectFit
    Layout.alignment: Qt.AlignHCenter
    Layout.fillWidth: true
    Layout.maximumWidth: sourceSize.width
    Layout.maximumHeight: sourceSize.height
}
