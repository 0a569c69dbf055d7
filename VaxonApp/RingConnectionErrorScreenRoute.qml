import QtQuick
import VaxonStyle as Style

// The window's "ringConnectionErrorScreen" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
RingConnectionStatusPage {
    mainTitle: qsTr("We couldn’t connect with your ring")
    topReason: ""
    middleIcon: "resources/app/Type-Fail.png"
    bottomReason: Style.HtmlWrapper.wrapText(qsTr("Make sure:<ul><li>your ring is charged and near your mobile</li>")
        + qsTr("<li>you turned on Bluetooth on your mobile</li>")
        + qsTr("<li>power saving mode is not enabled on your mobile</li></ul>"))
    buttonTitle: qsTr("Try again")
}
