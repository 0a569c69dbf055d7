import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style

// The factory reset as one page of the window: the intro asks first, the reset
// page runs the reset; the owner learns by the signals how it ended.
Style.Page {
    id: flow
    objectName: "factoryResetFlow"

    readonly property alias stackView: stackView
    // Talks only to the device: the window's offline dialog leaves it open.
    readonly property bool needsNetwork: false

    signal closeFlow()
    signal userLoggedOut()
    signal supportClicked()

    // Handed to the page on top, also while the intro is still sliding out.
    function goBack() {
        const top = stackView.currentItem
        if (top && typeof top.goBack === "function")
            top.goBack()
    }

    Style.StackView {
        id: stackView
        objectName: "resetFlowStack"
        anchors.fill: parent
        initialItem: resetIntroScreen
    }

    Component {
        id: resetIntroScreen
        FactoryResetIntro {
            background: Item {}
            onClickedNext: stackView.push(resetPageScreen, {}, QQC.StackView.ReplaceTransition)
            onClickedCancel: flow.closeFlow()
        }
    }

    Component {
        id: resetPageScreen
        FactoryResetPage {
            background: Item {}
            onResetCancelled: flow.closeFlow()
            // A paired device left: home with it; none left: a fresh start.
            onResetComplete: {
                if (app.isPaired)
                    flow.closeFlow()
                else
                    flow.userLoggedOut()
            }
        }
    }
}
