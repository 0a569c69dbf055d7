import QtQuick
import QtQuick.Templates as T

// The base of every page: draws nothing, so the window background shows through.
T.Page {
    id: control

    // The template's implicitHeader/Footer sizes: a visible header's or footer's
    // implicit size, else 0. Read from the items themselves, as the template
    // does not announce a change of those sizes when a header or footer is
    // replaced after creation.
    readonly property real _p_headerWidth: header && header.visible ? header.implicitWidth : 0
    readonly property real _p_headerHeight: header && header.visible ? header.implicitHeight : 0
    readonly property real _p_footerWidth: footer && footer.visible ? footer.implicitWidth : 0
    readonly property real _p_footerHeight: footer && footer.visible ? footer.implicitHeight : 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            _p_headerWidth,
                            _p_footerWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (_p_headerHeight > 0 ? _p_headerHeight + spacing : 0)
                             + (_p_footerHeight > 0 ? _p_footerHeight + spacing : 0))

    background: Item {}
}
