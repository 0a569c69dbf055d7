import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import VaxonPlatform

// The page of a user with a paired device: the Device, Support and About tabs
// over a tab bar, forwarding its tabs' requests to the router as signals. It
// tells the core when the home screen is shown and left, which the battery
// refresh uses to scan only while the page is in front.
Style.Page {
    id: page
    objectName: "homePage"

    readonly property alias selectedTab: homeTabBar.currentIndex
    property bool tabBarVisible: true
    property int entryTabIndex: 0

    readonly property alias ringTab: ringTabItem
    readonly property alias supportTab: supportTabItem
    readonly property alias aboutTab: aboutTabItem
    readonly property alias tabBar: homeTabBar

    signal unpairRingClicked()
    signal unpairDeviceClicked(int deviceIndex, string serialNumber)
    signal firmwareUpdateClicked()
    // Opens the installed versions; no control of the page emits it.
    signal bundleUpdateClicked()
    signal factoryResetClicked()
    signal factoryResetDeviceClicked(int deviceIndex, string serialNumber)
    signal notificationSettingsClicked()
    signal languageSettingsClicked()
    signal passkeyManagementClicked()
    signal addSecondDeviceClicked()
    signal switchDeviceClicked(int deviceIndex)

    // The router's back action, per tab.
    function goBack() {
        switch (selectedTab) {
        case 0:
            backButtonQuit()
            break
        case 1:
            supportTabItem.goBack()
            break
        case 2:
            homeTabBar.currentIndex = 0
            break
        }
    }

    // The battery tutorial closes with its close button and with back on its
    // first step; its last "next" ends it too, as there is nothing beyond it.
    function openBatteryTutorial() {
        const tutorial = applicationStackView.push(checkBatteryLevel)
        tutorial.closed.connect(() => applicationStackView.pop(QQC.StackView.PushTransition))
        tutorial.wentNext.connect(() => applicationStackView.pop(QQC.StackView.PushTransition))
        tutorial.wentBack.connect(() => applicationStackView.pop(QQC.StackView.PopTransition))
    }

    Component.onCompleted: app.homeScreenEntered()
    Component.onDestruction: app.homeScreenExited()
    QQC.StackView.onActivated: app.homeScreenEntered()
    QQC.StackView.onDeactivating: app.homeScreenExited()

    StackLayout {
        id: stackView
        objectName: "homeTabs"
        anchors.fill: parent
        clip: true
        currentIndex: page.selectedTab

        Flickable {
            id: ringTabFlickable
            objectName: "ringTabFlickable"
            contentWidth: width
            contentHeight: ringTabItem.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            HomePageRingTab {
                id: ringTabItem
                x: 20
                width: ringTabFlickable.width - 40
                pairedDevicesModel: app.pairedDevicesModel
                onUnpairRingClicked: page.unpairRingClicked()
                onUnpairDeviceClicked: (deviceIndex, serialNumber) => page.unpairDeviceClicked(deviceIndex, serialNumber)
                onBundleUpdateClicked: page.firmwareUpdateClicked()
                onFactoryResetClicked: page.factoryResetClicked()
                onFactoryResetDeviceClicked: (deviceIndex, serialNumber) =>
                                             page.factoryResetDeviceClicked(deviceIndex, serialNumber)
                onNotificatioSettingsClicked: page.notificationSettingsClicked()
                onLanguageSettingsClicked: page.languageSettingsClicked()
                onPasskeyManagementClicked: page.passkeyManagementClicked()
                onAddSecondDeviceClicked: page.addSecondDeviceClicked()
                onSwitchDeviceClicked: deviceIndex => page.switchDeviceClicked(deviceIndex)
                onCheckBatteryLevelTutorialClicked: page.openBatteryTutorial()
            }
        }

        SupportTab {
            id: supportTabItem
            background: Item {}
            mainCloseButtonVisible: false
            onFactoryResetClicked: page.factoryResetClicked()
            onFactoryResetDeviceClicked: (deviceIndex, serialNumber) =>
                                         page.factoryResetDeviceClicked(deviceIndex, serialNumber)
            onNeedHideBottomToolbarChanged: page.tabBarVisible = !needHideBottomToolbar
        }

        AboutPage {
            id: aboutTabItem
            background: Item {}
            function goBack() { homeTabBar.currentIndex = 0 }
        }
    }

    footer: Style.TabBar {
        id: homeTabBar
        objectName: "homeTabBar"
        width: page.width
        currentIndex: page.entryTabIndex
        visible: page.tabBarVisible && !InputMethodHelper.keyboardVisible
        // Any change of tab shows the bar again.
        onCurrentIndexChanged: page.tabBarVisible = true

        TabBarButton {
            objectName: "deviceTabButton"
            text: qsTr("Device")
            icon.source: Qt.resolvedUrl("resources/app/Type-Ring.png")
        }
        TabBarButton {
            objectName: "supportTabButton"
            text: qsTr("Support")
            icon.source: Qt.resolvedUrl("resources/app/Type-Support.png")
        }
        TabBarButton {
            objectName: "aboutTabButton"
            text: qsTr("About")
            icon.source: Qt.resolvedUrl("resources/app/Type-Info.png")
        }
    }
}
