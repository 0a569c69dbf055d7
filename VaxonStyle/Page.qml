import QtQuick
import QtQuick.Templates as T

// The base of every page: draws nothing, so the window background shows through.
T.Page {
    id: control

    // Header and footer sizes are the template's implicitHeader/Footer sizes (a
    // visible header's or footer's implicit size, else 0), read from the items
    // themselves: the template does not announce a change of those sizes when a
    // header or footer is replaced after creation.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            header && header.visible ? header.implicitWidth : 0,
                            footer && footer.visible ? footer.implicitWidth : 0)
    implicitHeight: {
        const headerHeight = header && header.visible ? header.implicitHeight : 0
        const footerHeight = footer && footer.visible ? footer.implicitHeight : 0
        return Math.max(implicitBackgroundHeight + topInset + bottomInset,
                        contentHeight + topPadding + bottomPadding
                        + (headerHeight > 0 ? headerHeight + spacing : 0)
                        + (footerHeight > 0 ? footerHeight + spacing : 0))
    }

    background: Item {}
}
