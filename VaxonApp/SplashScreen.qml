import QtQuick
import VaxonStyle as Style

// The first page: a 2 s welcome, then (paired) splashFinished, and in every
// case the text slides up to reveal the two device outlines and the start
// button. The page only reports; the window decides where each signal leads.
Style.Page {
    id: page
    objectName: "splashScreen"

    property bool displaySplash: true

    signal letsGetStartedClicked()
    signal splashFinished()

    function goBack() { backButtonQuit() }

    Timer {
        id: welcomeTimer
        objectName: "welcomeTimer"
        interval: 2000
        onTriggered: {
            if (app.isPaired) {
                console.info("App is paired. Continue to home")
                page.splashFinished()
            } else {
                console.info("App not paired. Let's get started")
            }
            page.state = "LetsGetStartedAnimating"
        }
    }

    Component.onCompleted: {
        if (displaySplash && app.useSplashAnimation) {
            state = "Startup"
            welcomeTimer.start()
        } else {
            state = "LetsGetStarted"
        }
        app.hideSystemSplash()
    }

    Column {
        id: textBlock
        objectName: "textBlock"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 50

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 32

            Text {
                objectName: "welcomeText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Welcome to")
                font.family: Style.VaxonStyleDefs.urbanistFont.font.family
                font.styleName: ""
                font.pixelSize: 18
                font.weight: 500
                lineHeightMode: Text.FixedHeight
                lineHeight: 21.6
                color: "#BCBCBC"
            }
            Image {
                objectName: "logo"
                anchors.horizontalCenter: parent.horizontalCenter
                source: "resources/app/gradient-logo-white.png"
            }
        }

        Column {
            width: parent.width
            spacing: 32

            Rectangle {
                width: parent.width
                height: 1
                color: "white"
                opacity: 0.2
            }
            Text {
                objectName: "tagline"
                width: parent.width
                text: qsTr("Sign In Safely with\nYour Fingerprint")
                font.family: Style.VaxonStyleDefs.urbanistFont.font.family
                font.styleName: ""
                font.pixelSize: 20
                font.weight: 500
                lineHeightMode: Text.FixedHeight
                lineHeight: 24
                color: Style.VaxonStyleDefs.neutralWhiteT85
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }

    Item {
        id: illustration
        objectName: "illustration"
        visible: false
        anchors.top: textBlock.bottom
        anchors.bottom: versionLine.top
        anchors.left: parent.left
        anchors.right: parent.right

        Row {
            anchors.centerIn: parent
            spacing: 32
            height: Math.min(156, illustration.height)

            Image {
                objectName: "ringOutline"
                // Decoded when the outlines show, not for the first frame.
                source: illustration.visible ? "resources/app/XJ3-Outline.png" : ""
                anchors.verticalCenter: parent.verticalCenter
                width: 98 * Math.min(1, parent.height / 156)
                height: 93 * Math.min(1, parent.height / 156)
                fillMode: Image.PreserveAspectFit
            }
            Image {
                objectName: "stickOutline"
                source: illustration.visible ? "resources/app/QLN-outline.png" : ""
                anchors.verticalCenter: parent.verticalCenter
                width: 62 * Math.min(1, parent.height / 156)
                height: 156 * Math.min(1, parent.height / 156)
                fillMode: Image.PreserveAspectFit
            }
        }
    }

    Style.MBodyMed {
        id: versionLine
        objectName: "versionLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: startButton.top
        anchors.bottomMargin: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Style.VaxonStyleDefs.neutralWhiteT85
        text: settings.version
        // Hidden by opacity so that it keeps its place in the layout.
        opacity: !EXTERNAL_RELEASE && startButton.visible ? 1 : 0
    }

    Style.Button {
        id: startButton
        objectName: "letsGetStartedButton"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: settings.bottomSpacing
        width: page.width - 76
        text: qsTr("Let's Get Started!")
        onClicked: page.letsGetStartedClicked()
    }

    states: [
        State {
            name: "Startup"
            AnchorChanges { target: textBlock; anchors.verticalCenter: page.contentItem.verticalCenter }
        },
        State {
            name: "LetsGetStartedAnimating"
            AnchorChanges { target: textBlock; anchors.top: page.contentItem.top }
            // Assigned, not a state value: the margin stays when the state is left.
            StateChangeScript { script: textBlock.anchors.topMargin = 47 }
        },
        State {
            name: "LetsGetStarted"
            AnchorChanges { target: textBlock; anchors.top: page.contentItem.top }
            PropertyChanges { target: illustration; visible: true }
            PropertyChanges { target: startButton; visible: true }
        }
    ]

    transitions: Transition {
        from: "Startup"
        to: "LetsGetStartedAnimating"
        SequentialAnimation {
            AnchorAnimation { duration: 500; easing.type: Easing.Linear }
            ScriptAction { script: page.state = "LetsGetStarted" }
        }
    }
}
