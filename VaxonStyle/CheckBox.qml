import QtQuick
import QtQuick.Templates as T

// A picture check box with a wrapping text that may carry links.
T.CheckBox {
    id: control

    // Re-emitted from the text with the link's target, whatever its scheme
    // (https, mailto, ...): the page that receives it decides what to open.
    signal linkActivated(string linkTarget)

    property color textColor: "white"

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    spacing: 8
    padding: 8
    leftPadding: 0
    verticalPadding: padding + 7

    font.family: Urbanist.medium.font.family
    font.styleName: Urbanist.medium.font.styleName
    font.pixelSize: 16
    font.letterSpacing: 0

    indicator: Image {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        source: control.checked ? "resources/controls/checkbox_checked.png"
                                : "resources/controls/checkbox_unchecked.png"
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.textColor
        linkColor: "#6C47E2"
        opacity: control.hovered ? 0.85 : 1.0
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter

        onLinkActivated: link => control.linkActivated(link)
    }
}
