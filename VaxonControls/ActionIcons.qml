pragma Singleton
import QtQuick
import QtQuick.Layouts

// Catalogue of pictograms for what the user does with the device (taps) and
// what it answers (lights, counts, time). Counts and colours are fixed by the
// choice of component; pages hand one to a Loader.
QtObject {
    readonly property Component actionTap: Component {
        Image { source: Qt.resolvedUrl("resources/actions/Action-Tap.png") }
    }
    readonly property Component actionX: Component {
        Image { source: Qt.resolvedUrl("resources/actions/Action-x.png") }
    }
    readonly property Component circleX: Component {
        Image { source: Qt.resolvedUrl("resources/actions/Circle-X.png") }
    }

    readonly property Component actionTapXTimes: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Image { source: Qt.resolvedUrl("resources/actions/Action-Tap.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Action-x.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-X.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component actionTap1Time: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Image { source: Qt.resolvedUrl("resources/actions/Action-Tap.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Action-x.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-1.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component actionTap2Times: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Image { source: Qt.resolvedUrl("resources/actions/Action-Tap.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Action-x.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-2.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }

    readonly property Component rainbowPattern2Sec: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            RingColorStack { Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Time-2sec.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }

    readonly property Component redBlinkedOnce: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Loader { sourceComponent: RingCircles.redRingPulsing }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-1.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component redBlinkedTwice: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Loader { sourceComponent: RingCircles.redRingPulsing }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-2.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component yellowPulsedOnce: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Loader { sourceComponent: RingCircles.yellowRingPulsing }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-1.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component greenPulsedOnce: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Loader { sourceComponent: RingCircles.greenRingPulsing }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-1.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
    readonly property Component greenPulsedTwice: Component {
        RowLayout {
            spacing: 8
            Layout.fillWidth: false
            Layout.fillHeight: false
            Loader { sourceComponent: RingCircles.greenRingPulsing }
            Image { source: Qt.resolvedUrl("resources/actions/X-24.png"); Layout.alignment: Qt.AlignVCenter }
            Image { source: Qt.resolvedUrl("resources/actions/Circle-2.png"); Layout.alignment: Qt.AlignVCenter }
        }
    }
}
