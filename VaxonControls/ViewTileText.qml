import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A centred page title that wraps at word boundaries, 36 px per line.
TS.Header2SemiL {
    Layout.fillWidth: true
    color: TS.VaxonStyleDefs.neutralWhite
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
}
