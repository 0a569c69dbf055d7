import QtQuick
import VaxonPlatform

// The window's notice dialog for the status messages of the core, made when
// the first notice arrives.
DravikNotifyDialog {
    objectName: "notifyDialog"
    parentWindow: main
}
