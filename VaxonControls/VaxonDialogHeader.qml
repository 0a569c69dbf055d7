import QtQuick
import VaxonStyle as TS

// A one-line centred dialog title.
TS.Header3Semi {
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    leftPadding: settings.gutterSize
    rightPadding: settings.gutterSize
    topPadding: 10
    bottomPadding: 10
}
