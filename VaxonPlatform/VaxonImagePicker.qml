import QtQuick
import QtQuick.Dialogs
import QtCore

// The desktop's dialog for opening one existing file of any type, starting in
// the user's pictures folder. `file` is the chosen file once `accepted` comes.
FileDialog {
    id: picker
    readonly property url file: selectedFile

    fileMode: FileDialog.OpenFile
    currentFolder: StandardPaths.standardLocations(StandardPaths.PicturesLocation)[0]
}
