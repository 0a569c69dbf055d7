pragma Singleton
import QtQuick

// Catalogue of the device's light pictures: the eight light colours, steady,
// pulsing and fast, the rainbow and the light-pattern symbols. Pages hand a
// component to a Loader; every load makes a new, independent picture.
QtObject {
    // A light circle at its picture's own size (41 x 40), found by form folder
    // and colour. Paths resolve against this file, so pages of other modules
    // still reach the module's pictures.
    component BaseRingIcon: Image {
        property string colorName: ""
        property string nspace: "colors"
        source: Qt.resolvedUrl("resources/" + nspace + "/Color=" + colorName + ".png")
    }

    readonly property real ringCircleSize: 34

    readonly property Component whiteRing: Component { BaseRingIcon { colorName: "White" } }
    readonly property Component blueRing: Component { BaseRingIcon { colorName: "Blue" } }
    readonly property Component purpleRing: Component { BaseRingIcon { colorName: "Purple" } }
    readonly property Component redRing: Component { BaseRingIcon { colorName: "Red" } }
    readonly property Component orangeRing: Component { BaseRingIcon { colorName: "Orange" } }
    readonly property Component yellowRing: Component { BaseRingIcon { colorName: "Yellow" } }
    readonly property Component greenRing: Component { BaseRingIcon { colorName: "Green" } }
    readonly property Component cyanRing: Component { BaseRingIcon { colorName: "Cyan" } }

    // The pulsing folder spells its white file with a lower-case "w".
    readonly property Component whiteRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "white" } }
    readonly property Component blueRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Blue" } }
    readonly property Component purpleRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Purple" } }
    readonly property Component redRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Red" } }
    readonly property Component orangeRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Orange" } }
    readonly property Component yellowRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Yellow" } }
    readonly property Component greenRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Green" } }
    readonly property Component cyanRingPulsing: Component { BaseRingIcon { nspace: "colors-pulsing"; colorName: "Cyan" } }

    readonly property Component whiteRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "White" } }
    readonly property Component blueRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Blue" } }
    readonly property Component purpleRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Purple" } }
    readonly property Component redRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Red" } }
    readonly property Component orangeRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Orange" } }
    readonly property Component yellowRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Yellow" } }
    readonly property Component greenRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Green" } }
    readonly property Component cyanRingFast: Component { BaseRingIcon { nspace: "colors-fast"; colorName: "Cyan" } }

    readonly property Component ringColorStack: Component { RingColorStack { } }

    readonly property Component colorLetter: Component {
        Image { source: Qt.resolvedUrl("resources/light/color-letter.png") }
    }
    readonly property Component colorPulsing: Component {
        Image { source: Qt.resolvedUrl("resources/light/color-pulsing.png") }
    }
    readonly property Component colorSlow: Component {
        Image { source: Qt.resolvedUrl("resources/light/color-slow.png") }
    }
    readonly property Component colorSolid: Component {
        Image { source: Qt.resolvedUrl("resources/light/color-solid.png") }
    }

    // The small cyan letter, centred on a circle-sized square so it lines up
    // with the circles beside it.
    readonly property Component cyanLetter: Component {
        Item {
            implicitWidth: 40
            implicitHeight: 40
            Image {
                anchors.centerIn: parent
                source: Qt.resolvedUrl("resources/light/cyan-letter.png")
            }
        }
    }

    // White and blue alternating fast: two fast circles overlapping by 14 px,
    // the blue one (declared last) on top.
    readonly property Component blueWhiteFast: Component {
        Item {
            implicitWidth: 68
            implicitHeight: 40
            BaseRingIcon {
                nspace: "colors-fast"
                colorName: "White"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
            BaseRingIcon {
                nspace: "colors-fast"
                colorName: "Blue"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
