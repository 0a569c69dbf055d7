import QtQuick

// The window's "factoryResetSpinnerTest" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
FactoryResetSpinner {
    statusText: qsTr("Connecting to the device...")
    hintText: qsTr("Please connect ring") + "\n" + qsTr("to a charge cable")
}
