import QtQuick

// The window's "bluetoothAccessScreenForSecureElementUpdate" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
BluetoothAccessScreen {
    onBluetoothGoodToGo: applicationStackView.replace(main.secureElementFlowComponent(),
        { "autoStartWhenReady": main.secureElementAutoStartWhenReady })
    onBluetoothAbort: main.doCloseSecureElementUpdateFlow()
}
