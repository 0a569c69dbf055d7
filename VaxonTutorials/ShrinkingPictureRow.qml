import QtQuick
import VaxonStyle as TS

// Two pictures with a word between them ("or") and a gap on each side of the
// word. The row keeps its natural width where it fits and never grows beyond
// it; where availableWidth is narrower, the gaps give way down to their
// minimum and the pictures shrink with their aspect ratio kept, while the
// word keeps its width. Pictures, gaps and word stand vertically centred.
Item {
    id: row

    property url leftSource
    property url rightSource
    property string word
    property real availableWidth
    property real gapWidth
    property real minimumGapWidth
    property real spacing: 0

    // The pixel sizes of the pictures themselves (the 1x images).
    readonly property size leftNatural: leftPicture.sourceSize
    readonly property size rightNatural: rightPicture.sourceSize
    readonly property real naturalWidth: leftNatural.width + rightNatural.width + wordLabel.implicitWidth
                                         + 2 * gapWidth + 4 * spacing
    // The row's width: natural where it fits, else all the room there is.
    readonly property real fittedWidth: Math.min(naturalWidth, availableWidth)
    // How far pictures and gaps have given way: 1 at the natural width, 0
    // when the pictures have no room left at all.
    readonly property real shrink: {
        if (availableWidth >= naturalWidth)
            return 1
        const fixed = wordLabel.implicitWidth + 4 * spacing + 2 * minimumGapWidth
        const flexible = leftNatural.width + rightNatural.width + 2 * (gapWidth - minimumGapWidth)
        return flexible > 0 ? Math.max(0, Math.min(1, (availableWidth - fixed) / flexible)) : 0
    }
    readonly property real shownGapWidth: minimumGapWidth + (gapWidth - minimumGapWidth) * shrink

    implicitWidth: naturalWidth
    implicitHeight: Math.max(leftPicture.height, rightPicture.height, wordLabel.implicitHeight)
    width: fittedWidth
    height: implicitHeight

    Image {
        id: leftPicture
        objectName: "leftPicture"
        source: row.leftSource
        fillMode: Image.PreserveAspectFit
        x: 0
        width: row.leftNatural.width * row.shrink
        height: row.leftNatural.height * row.shrink
        anchors.verticalCenter: parent.verticalCenter
    }
    Item {
        id: leftGap
        objectName: "leftGap"
        x: leftPicture.width + row.spacing
        width: row.shownGapWidth
        height: row.height
    }
    TS.SBodyMed1 {
        id: wordLabel
        objectName: "word"
        text: row.word
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        x: leftGap.x + leftGap.width + row.spacing
        width: implicitWidth
        anchors.verticalCenter: parent.verticalCenter
    }
    Item {
        id: rightGap
        objectName: "rightGap"
        x: wordLabel.x + wordLabel.width + row.spacing
        width: row.shownGapWidth
        height: row.height
    }
    Image {
        id: rightPicture
        objectName: "rightPicture"
        source: row.rightSource
        fillMode: Image.PreserveAspectFit
        x: rightGap.x + rightGap.width + row.spacing
        width: row.rightNatural.width * row.shrink
        height: row.rightNatural.height * row.shrink
        anchors.verticalCenter: parent.verticalCenter
    }
}
