import QtQuick
import QtQuick.Templates as T

// A drop-down selector: a 40-pixel field with a purple triangle and a list
// popup of light rows.
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    topInset: 6
    bottomInset: 6

    // Room for the triangle on the side where the text direction puts it.
    leftPadding: padding + (control.mirrored && indicator && indicator.visible ? indicator.width + spacing : 0)
    rightPadding: padding + (!control.mirrored && indicator && indicator.visible ? indicator.width + spacing : 0)

    delegate: ItemDelegate {
        id: delegateItem

        width: control.width
        highlighted: control.highlightedIndex === index

        contentItem: Text {
            text: control.textRole
                  ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])
                  : modelData
            color: delegateItem.highlighted ? ColorId.LightPurple : ColorId.Ash
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        background: Rectangle {
            id: comboBgDelegate
            implicitWidth: 100
            implicitHeight: 40
            opacity: enabled ? 1 : 0.3
            color: delegateItem.down ? "#dddedf" : ColorId.White

            Rectangle {
                width: parent.width
                height: 1
                anchors.bottom: parent.bottom
                color: delegateItem.down ? "#17a81a" : ColorId.LightPurple
            }
        }
    }

    // The triangle sits in the room that the padding makes for it, so it never
    // covers the text.
    indicator: Canvas {
        id: canvas
        width: 12
        height: 8
        x: control.mirrored ? control.padding : control.width - width - control.padding
        y: control.topPadding + (control.availableHeight - height) / 2
        contextType: "2d"

        Connections {
            target: control
            function onPressedChanged() { canvas.requestPaint() }
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fillStyle = VaxonStyleDefs.primaryMain
            ctx.fill()
        }
    }

    contentItem: T.TextField {
        leftPadding: 8
        topPadding: 8
        bottomPadding: 8
        text: control.editable ? control.editText : control.displayText
        enabled: control.editable
        autoScroll: control.editable
        readOnly: control.down
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: control.selectTextByMouse
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 40
        border.color: control.pressed ? VaxonStyleDefs.primaryMain : VaxonStyleDefs.neutralWhite
        border.width: control.visualFocus ? 2 : 1
        radius: 2
    }

    popup: T.Popup {
        y: control.editable ? control.height - 5 : 0
        width: control.width
        height: Math.min(contentItem.implicitHeight + 2 * verticalPadding,
                         control.Window.height - topMargin - bottomMargin)
        transformOrigin: Item.Top
        topMargin: 12
        bottomMargin: 12
        verticalPadding: 8

        enter: Transition {
            NumberAnimation { property: "scale"; from: 0.9; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
            NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
        }

        exit: Transition {
            NumberAnimation { property: "scale"; to: 0.9; easing.type: Easing.OutQuint; duration: 220 }
            NumberAnimation { property: "opacity"; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
        }

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0

            T.ScrollIndicator.vertical: ScrollIndicator { }
        }

        background: Rectangle {
            radius: 4
            color: VaxonStyleDefs.appBgColor
        }
    }
}
