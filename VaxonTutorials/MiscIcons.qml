pragma Singleton
import QtQuick

// Small pictures shared by the tutorial pages.
QtObject {
    // A times sign and a ring outline, read as "twice".
    readonly property string twiceIcon: Qt.resolvedUrl("resources/twice.png").toString()
}
