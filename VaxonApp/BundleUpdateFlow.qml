import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style

// The installed versions of the active device, on request read from the
// device itself (or, failing that, from its stored record). Starts no update.
Style.Page {
    id: flow
    objectName: "bundleUpdateFlow"

    readonly property alias stackView: stackView

    signal closeFlow()

    function goBack() {
        if (!stackView.busy && stackView.currentItem && typeof stackView.currentItem.goBack === "function")
            stackView.currentItem.goBack()
    }

    // The style module's stack: its pages slide in 200 ms.
    Style.StackView {
        id: stackView
        objectName: "bundleUpdateFlowStack"
        anchors.fill: parent
        initialItem: mainBundleUpdate
    }

    Component {
        id: mainBundleUpdate
        BundleUpdatePage {
            id: mainBundleUpdatePage
            objectName: "mainBundleUpdatePage"
            background: Item {}
            deviceInfoModel: bundleUpdateController.bundleDeviceInfo
            onStartBundleUpdateClicked: bundleUpdateController.requestBundleDeviceInfo()
            onCancelBundleUpdateClicked: flow.closeFlow()
        }
    }
}
