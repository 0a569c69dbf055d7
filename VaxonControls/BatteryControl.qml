import QtQuick

// A small battery picture in three steps: full from 40 %, medium from 20 %,
// low below that (and for anything not set).
Image {
    id: root

    property int chargePercent: 0
    readonly property int medThreshold: 20
    readonly property int goodThreshold: 40
    readonly property string fullBatteryImge: Qt.resolvedUrl("resources/battery/battery_full.png")
    readonly property string medBatteryImge: Qt.resolvedUrl("resources/battery/battery_medium.png")
    readonly property string lowBatteryImge: Qt.resolvedUrl("resources/battery/battery_low.png")

    states: [
        State {
            name: "Full"
            when: root.chargePercent >= root.goodThreshold
            PropertyChanges { target: root; source: root.fullBatteryImge }
        },
        State {
            name: "Med"
            when: root.chargePercent >= root.medThreshold && root.chargePercent < root.goodThreshold
            PropertyChanges { target: root; source: root.medBatteryImge }
        },
        State {
            name: "Low"
            when: root.chargePercent < root.medThreshold
            PropertyChanges { target: root; source: root.lowBatteryImge }
        }
    ]
}
