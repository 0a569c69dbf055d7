import QtQuick

// The window's "shippingMode" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
PowerOff {
    onCloseFlow: applicationStackView.pop()
}
