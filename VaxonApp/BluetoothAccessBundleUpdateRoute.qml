import QtQuick

// The window's "bluetoothAccessBundleUpdate" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
BluetoothAccessScreen {
    onBluetoothGoodToGo: applicationStackView.replace(bundleUpdateFlow)
    onBluetoothAbort: main.doCloseOtaFlow()
}
