import QtQuick
import VaxonStyle as Style

// The window's "deviceConnectPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
Style.Page {
    DeviceConnectPage { anchors.fill: parent; topBarVisible: true }
}
