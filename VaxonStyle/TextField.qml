import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// A one-line text input on the standard translucent surface.
T.TextField {
    id: control

    property real textFieldRadius: 16

    // A background with a width of its own decides; otherwise the text or the
    // placeholder, whichever is wider.
    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    leftPadding: 16
    rightPadding: 16
    topPadding: 24
    bottomPadding: 24

    font.pixelSize: 16
    font.weight: 500
    font.family: VaxonStyleDefs.urbanistFont.font.family
    // No style name (not even an inherited one): the weight picks the face
    // of that weight, see VaxonStyleDefs.urbanistFont.
    font.styleName: ""

    color: VaxonStyleDefs.neutralWhite
    selectionColor: VaxonStyleDefs.primaryMain
    selectedTextColor: VaxonStyleDefs.neutralWhite
    placeholderTextColor: VaxonStyleDefs.neutralWhiteT85
    verticalAlignment: TextInput.AlignVCenter

    PlaceholderText {
        id: placeholder
        objectName: "placeholder"
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
                 && (!control.activeFocus || control.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: control.renderType
    }

    background: RectangleWithCustomBorder {
        interiorColor: VaxonStyleDefs.neutralWhite
        interiorOpacity: 0.05
        borderColor: VaxonStyleDefs.neutralWhite
        borderWidth: 1
        borderRadius: control.textFieldRadius
        borderOpacity: 0.10
    }
}
