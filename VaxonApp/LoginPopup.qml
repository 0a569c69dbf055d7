import QtQuick
import VaxonStyle as Style

// Stand-in for the login popup until its own page is built: the window owns one.
Style.Popup {
    id: popup
    objectName: "loginPopup"
    modal: true
    Style.Label { text: "LoginPopup" }
}
