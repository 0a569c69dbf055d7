import QtQuick
import QtQuick.Controls

// The window's menu bar: it holds no menus on the desktop, and an empty bar
// takes no room above the pages (the window lays out only a visible bar).
MenuBar {
    visible: count > 0
}
