import QtQuick

// The window's "bluetoothAccessScreenForPairedState" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
BluetoothAccessScreen {
    onBluetoothGoodToGo: applicationStackView.replace(factoryResetFlow)
    onBluetoothAbort: main.doCloseFactorResetFlow()
}
