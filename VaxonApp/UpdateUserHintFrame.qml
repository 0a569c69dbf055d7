import QtQuick
import VaxonStyle as Style

// The updater's advice for the user, in bold; nothing while there is none.
Style.MBodyMed {
    objectName: "userHintFrame"
    required property Item updatePage
    visible: updatePage.userHint !== ""
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    font.weight: 700
    text: updatePage.userHint
}
