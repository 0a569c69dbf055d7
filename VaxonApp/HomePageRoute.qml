import QtQuick

// The window's "homePage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
HomePage {
    onUnpairRingClicked: {
        ringPairController.unpair()
        app.tosAccepted = false
        applicationStackView.replace(ringUnpairedPage)
    }
    onUnpairDeviceClicked: (deviceIndex, serialNumber) => {
        ringPairController.unpairDeviceBySerial(serialNumber)
        if (app.deviceManager && app.deviceManager.deviceCount === 0) {
            app.tosAccepted = false
            applicationStackView.replace(ringUnpairedPage)
        }
    }
    onSwitchDeviceClicked: deviceIndex => app.deviceManager.activeDeviceIndex = deviceIndex
    onAddSecondDeviceClicked: {
        ringPairController.beginFlowForSecondDevice()
        applicationStackView.push(pairDeviceFlowPage)
    }
    onFirmwareUpdateClicked: main.doEnterOtaFlow()
    onBundleUpdateClicked: main.enterBundleUpdateFlow()
    onFactoryResetClicked: main.enterFactoryResetFlow()
    onFactoryResetDeviceClicked: (deviceIndex, serialNumber) => {
        const devices = app.deviceManager
        if (devices) {
            let index = deviceIndex
            if (serialNumber !== "" && devices.indexOfDevice(serialNumber) >= 0)
                index = devices.indexOfDevice(serialNumber)
            if (index >= 0 && index < devices.deviceCount)
                devices.activeDeviceIndex = index
        }
        main.enterFactoryResetFlow()
    }
    onNotificationSettingsClicked: applicationStackView.replace(notificationPrefsPage)
    onLanguageSettingsClicked: applicationStackView.replace(languageSettingsPage)
    onPasskeyManagementClicked: applicationStackView.replace(passkeyManagementPage)
}
