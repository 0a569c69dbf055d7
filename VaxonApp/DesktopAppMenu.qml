import QtQuick
import QtQuick.Controls

// The window's menu bar: it holds no menus on the desktop.
MenuBar {
}
