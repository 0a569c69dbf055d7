import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Asks three times which light pattern the device shows, 30 seconds per step.
// The page only collects the answers; the controller judges them and the
// owner re-enables the page for the next step.
Style.Page {
    id: page
    objectName: "patternScreen"

    readonly property int divisionSteps: 3
    property int currentStep: 1
    property real currentVisibleStep: currentStep
    Behavior on currentVisibleStep { NumberAnimation { duration: 250; easing.type: Easing.Linear } }
    property int currentSelection: -1
    property bool showSelectWarning: false
    readonly property real colorSelectionTimeout: 30
    property real currentTimeout: colorSelectionTimeout
    property bool selectionEnabled: true

    // The options in screen order; the value sent is the index plus one.
    readonly property var options: [
        { title: qsTr("Solid Red"), picture: solidRed },
        { title: qsTr("Pulsing Blue"), picture: pulsingBlue },
        { title: qsTr("Blue-Red Cycle"), picture: blueRedCycle }
    ]

    signal nextClicked(int patternSelected, bool isFinal)
    signal timedOut()

    function goBack() {}

    function handleNext() {
        if (!selectionEnabled)
            return
        if (currentSelection < 0) {
            showSelectWarning = true
            return
        }
        let isFinal = false
        if (currentStep === divisionSteps) {
            countdown.stop()
            isFinal = true
        } else {
            currentStep += 1
            // The next step's time includes the wait for the owner's go-ahead.
            countdown.restart()
        }
        const value = currentSelection + 1
        showSelectWarning = false
        currentSelection = -1
        selectionEnabled = false
        nextClicked(value, isFinal)
    }

    NumberAnimation {
        id: countdown
        objectName: "countdown"
        target: page
        property: "currentTimeout"
        from: page.colorSelectionTimeout
        to: 0
        duration: 1000 * page.colorSelectionTimeout
        easing.type: Easing.Linear
        loops: 1
        running: true
        onFinished: page.timedOut()
    }

    Component { id: solidRed; Item { implicitWidth: pic.implicitWidth; implicitHeight: pic.implicitHeight
            Loader { id: pic; anchors.verticalCenter: parent.verticalCenter; sourceComponent: RingCircles.redRing } } }
    Component { id: pulsingBlue; Item { implicitWidth: pic.implicitWidth; implicitHeight: pic.implicitHeight
            Loader { id: pic; anchors.verticalCenter: parent.verticalCenter; sourceComponent: RingCircles.blueRingFast } } }
    Component {
        id: blueRedCycle
        Item {
            implicitWidth: 68
            implicitHeight: 40
            // The blue circle overlaps the red one.
            Loader { x: 28; anchors.verticalCenter: parent.verticalCenter; sourceComponent: RingCircles.redRing }
            Loader { x: 0; anchors.verticalCenter: parent.verticalCenter; sourceComponent: RingCircles.blueRing }
        }
    }

    header: CommonToolbar {
        pageTitle: qsTr("What pattern is your ring displaying right now?")
        bottomArea: Component {
            ToolBarProgress {
                objectName: "stepProgress"
                divisionSteps: page.divisionSteps
                from: 0
                to: page.divisionSteps
                value: page.currentVisibleStep
            }
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: column
            width: body.width
            spacing: 40

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 24
                TimeoutCounter {
                    id: counter
                    objectName: "timeoutCounter"
                    timeoutSeconds: page.currentTimeout
                    timeoutMax: page.colorSelectionTimeout
                }
                Style.SButtonSemi {
                    objectName: "secondsLeftLabel"
                    text: qsTr("Seconds left!")
                    elide: Text.ElideRight
                    color: counter.textColor
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                WarningFrame {
                    objectName: "selectWarning"
                    text: qsTr("Select an option to continue")
                    visible: page.showSelectWarning && page.currentSelection < 0
                    Layout.fillWidth: true
                }
                Repeater {
                    model: page.options
                    PatternElement {
                        required property int index
                        required property var modelData
                        objectName: "patternOption" + index
                        title: modelData.title
                        iconComponent: modelData.picture
                        // Not toggled by the click: the mark follows the
                        // page's choice only, so a second click on the chosen
                        // option keeps it.
                        checkable: false
                        checked: page.currentSelection === index
                        enabled: page.selectionEnabled
                        Layout.fillWidth: true
                        onClicked: page.currentSelection = index
                    }
                }
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "nextButton"
                text: qsTr("Next")
                enabled: page.selectionEnabled
                Layout.fillWidth: true
                onClicked: page.handleNext()
            }
        }
    }
}
