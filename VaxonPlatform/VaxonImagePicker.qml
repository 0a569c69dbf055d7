import QtQuick
import Qt.labs.platform as Platform

// Picks an image file; starts in the user's pictures folder.
Platform.FileDialog {
    folder: Platform.StandardPaths.standardLocations(Platform.StandardPaths.PicturesLocation)[0]
}
