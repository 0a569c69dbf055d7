import QtQuick
import QtQuick.Layouts

// A step text with a picture at its top right; the text wraps in the width
// the picture and a 12 to 24 px gap leave.
RowLayout {
    property alias text: stepText.text
    property alias rightComponent: picture.sourceComponent

    spacing: 0
    Layout.fillWidth: true
    Layout.fillHeight: false

    NumGridText {
        id: stepText
        objectName: "stepText"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
    }

    Item {
        objectName: "pictureGap"
        Layout.minimumWidth: 12
        Layout.maximumWidth: 24
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    Loader {
        id: picture
        objectName: "rightPicture"
        Layout.alignment: Qt.AlignTop | Qt.AlignRight
    }
}
