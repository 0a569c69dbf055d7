import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A centred, wrapping description under a page title. Its layout height stays
// 36 whatever the number of lines; further lines draw below it.
TS.MBodyMed {
    Layout.fillWidth: true
    Layout.preferredHeight: 36
    Layout.minimumHeight: 36
    color: TS.VaxonStyleDefs.neutralWhiteT85
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
}
