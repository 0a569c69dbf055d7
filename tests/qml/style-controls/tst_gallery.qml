import QtQuick
import QtQuick.Layouts
import QtTest
import QtQuick.Templates as T
import VaxonStyle as TS

// Every styled control in each of its states on the application background,
// saved as one picture when the run asks for pictures.
StyleTestCase {
    id: testCase
    name: "Gallery"
    width: 1160
    height: 1180

    component Caption: Text { color: "#A6F9FAFB"; font.pixelSize: 12; Layout.preferredWidth: 110 }
    component Cell: Item {
        default property alias content: holder.data
        property string caption
        implicitWidth: Math.max(holder.childrenRect.width, label.implicitWidth)
        implicitHeight: holder.childrenRect.height + label.implicitHeight + 4
        Item { id: holder; width: childrenRect.width; height: childrenRect.height }
        Text { id: label; y: holder.height + 2; text: parent.caption; color: "#A6F9FAFB"; font.pixelSize: 11 }
    }

    Component {
        id: galleryComponent
        Rectangle {
            id: gallery
            property alias comboBox: combo
            property alias popup: popup
            property alias drawer: drawer
            property alias swipeView: pagesView
            property alias hoverRow: hoverRow
            property alias pressedButton: pressedButton
            anchors.fill: parent
            color: "#030711"

            ColumnLayout {
                x: 16; y: 16
                spacing: 14

                RowLayout {
                    spacing: 16
                    Caption { text: "Surfaces" }
                    Cell { caption: "Pane"; TS.Pane { padding: 16; Text { text: "Pane"; color: "white" } } }
                    Cell { caption: "Pane, red look"
                        TS.Pane { padding: 16; interiorColor: "#FD6B6B"; borderColor: "#FD6B6B"
                                  interiorOpacity: 0.15; borderOpacity: 0.2; Text { text: "Warning"; color: "white" } } }
                    Cell { caption: "Frame"; TS.Frame { Text { text: "Frame"; color: "white" } } }
                    Cell { caption: "GroupBox"; TS.GroupBox { title: "Ring logger"; Text { text: "Content"; color: "white" } } }
                    Cell { caption: "GroupBox, no title"; TS.GroupBox { Text { text: "Content"; color: "white" } } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Buttons" }
                    Cell { caption: "resting"; TS.Button { text: "Continue" } }
                    Cell { caption: "pressed"; TS.Button { id: pressedButton; text: "Continue" } }
                    Cell { caption: "disabled"; TS.Button { text: "Continue"; enabled: false } }
                    Cell { caption: "outline"; TS.Button { text: "Cancel"; innerColor: "transparent"; borderColor: "#FD6B6B" } }
                    Cell { caption: "faint"; TS.Button { text: "Later"; borderOpacity: 0.1; primaryButtonOpacity: 0.2
                                                         innerColor: "white"; borderColor: "white" } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Check boxes" }
                    Cell { caption: "unchecked"; TS.CheckBox { text: "Send reports" } }
                    Cell { caption: "checked"; TS.CheckBox { text: "Send reports"; checked: true } }
                    Cell { caption: "disabled"; TS.CheckBox { text: "Send reports"; checked: true; enabled: false } }
                    Cell { caption: "link, grey"; TS.CheckBox { text: "I accept the <a href=\"https://example.com\">terms</a>"
                                                                textColor: "#d9d9d9" } }
                    Cell { caption: "two lines"; TS.CheckBox { text: "Beta updates\n(may be unstable)" } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Switches, radios" }
                    Cell { caption: "box, no text"; TS.CheckBox { checked: true } }
                    Cell { caption: "off"; TS.Switch { } }
                    Cell { caption: "on"; TS.Switch { checked: true } }
                    Cell { caption: "with text"; TS.Switch { text: "Logs"; checked: true } }
                    Cell { caption: "radio off"; TS.RadioButton { text: "Ranked" } }
                    Cell { caption: "radio on"; TS.RadioButton { text: "All"; checked: true } }
                    Cell { caption: "radio pressed"; TS.RadioButton { text: "All"; checked: true; down: true } }
                    Cell { caption: "radio disabled"; TS.RadioButton { text: "All"; checked: true; enabled: false } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Text inputs" }
                    Cell { caption: "placeholder"; TS.TextField { placeholderText: "Type your email"; width: 200 } }
                    Cell { caption: "text, selected"
                        TS.TextField { id: selected; text: "ring@example.com"; width: 200
                                       Component.onCompleted: select(0, 4) } }
                    Cell { caption: "round (28)"; TS.TextField { placeholderText: "Message"; textFieldRadius: 28
                                                                  topPadding: 13; bottomPadding: 13; width: 200 } }
                    Cell { caption: "area"; TS.TextArea { placeholderText: "Describe the issue"; width: 220; height: 90 } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Progress" }
                    Cell { caption: "25 %"; TS.ProgressBar { from: 0; to: 100; value: 25 } }
                    Cell { caption: "indeterminate"; TS.ProgressBar { indeterminate: true; width: 200 } }
                    Cell { caption: "disabled"; TS.ProgressBar { value: 0.6; enabled: false } }
                    Cell { caption: "right to left"; TS.ProgressBar { value: 0.25; LayoutMirroring.enabled: true } }
                    Cell { caption: "scroll indicator"
                        TS.ScrollIndicator { height: 80; size: 0.3; position: 0.2; active: true } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Delegates" }
                    Cell { caption: "item: idle, hovered, pressed, highlighted"
                        Column {
                            TS.ItemDelegate { text: "Developer"; width: 200 }
                            TS.ItemDelegate { id: hoverRow; text: "Hovered"; width: 200 }
                            TS.ItemDelegate { text: "Pressed"; width: 200; down: true }
                            TS.ItemDelegate { text: "Highlighted"; width: 200; highlighted: true }
                        }
                    }
                    Cell { caption: "swipe: resting, highlighted, pressed"
                        Column {
                            spacing: 2
                            TS.SwipeDelegate { text: "Passkey"; width: 220 }
                            TS.SwipeDelegate { text: "Passkey"; width: 220; highlighted: true }
                            TS.SwipeDelegate { text: "Passkey"; width: 220; down: true }
                        }
                    }
                    Cell { caption: "combo box (open below)"
                        Item {
                            width: 220; height: 230
                            TS.ComboBox { id: combo; width: 220; model: ["Stable", "Beta", "Nightly", "Developer"]
                                          currentIndex: 1 }
                        }
                    }
                    Cell { caption: "combo box, closed"
                        TS.ComboBox { width: 200; model: ["A release channel with a long name"] } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Navigation" }
                    Cell { caption: "tab bar"
                        TS.TabBar { width: 300
                            T.TabButton { implicitWidth: 80; implicitHeight: 40
                                          contentItem: Text { text: "Home"; color: "white"; horizontalAlignment: Text.AlignHCenter } }
                            T.TabButton { implicitWidth: 80; implicitHeight: 40
                                          contentItem: Text { text: "Support"; color: "white"; horizontalAlignment: Text.AlignHCenter } }
                            T.TabButton { implicitWidth: 80; implicitHeight: 40
                                          contentItem: Text { text: "Settings"; color: "white"; horizontalAlignment: Text.AlignHCenter } }
                        }
                    }
                    Cell { caption: "swipe view + page indicator"
                        Column {
                            TS.SwipeView { id: pagesView; height: 60; currentIndex: 1; clip: true
                                Rectangle { color: "#381F8B" } Rectangle { color: "#6C47E2" } Rectangle { color: "#B5A1F4" } }
                            TS.PageIndicator { count: 3; currentIndex: pagesView.currentIndex
                                               anchors.horizontalCenter: parent.horizontalCenter }
                        }
                    }
                    Cell { caption: "indicator disabled"; TS.PageIndicator { count: 4; currentIndex: 0; enabled: false } }
                    Cell { caption: "stack view"
                        TS.StackView { width: 120; height: 60; clip: true
                            initialItem: Rectangle { color: "#381F8B"
                                                     Text { anchors.centerIn: parent; text: "Page"; color: "white" } } } }
                }

                RowLayout {
                    spacing: 16
                    Caption { text: "Surface item" }
                    Cell { caption: "defaults"; TS.RectangleWithCustomBorder { width: 80; height: 44 } }
                    Cell { caption: "chip"; TS.RectangleWithCustomBorder { width: 64; height: 44; borderRadius: 16
                            borderColor: "#6C47E2"; interiorColor: "#6C47E2" } }
                    Cell { caption: "gradient"
                        TS.RectangleWithCustomBorder { width: 132; height: 102; borderRadius: 16
                            borderColor: "#B5A1F4"; borderOpacity: 0.2
                            interiorGradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.25) }
                                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.05) } } } }
                    Cell { caption: "popup (sheet) and drawer (right)"; Item { width: 320; height: 150 } }
                }
            }

            TS.Popup {
                id: popup
                x: 560; y: 1010; width: 300; height: 150
                modal: false
                closePolicy: T.Popup.NoAutoClose
                padding: 24
                Text { text: "Popup sheet"; color: "white" }
            }

            TS.Drawer {
                id: drawer
                edge: Qt.RightEdge
                y: 1000; width: 200; height: 160
                modal: false
                closePolicy: T.Popup.NoAutoClose
                Text { text: "Drawer"; color: "white" }
            }
        }
    }

    function test_gallery() {
        const gallery = createTemporaryObject(galleryComponent, stage)
        gallery.swipeView.width = 300
        gallery.comboBox.popup.closePolicy = T.Popup.NoAutoClose
        gallery.comboBox.popup.open()
        gallery.popup.open()
        gallery.drawer.open()
        tryCompare(gallery.comboBox.popup, "opened", true, 1000)
        tryCompare(gallery.popup, "opened", true, 1000)
        tryCompare(gallery.drawer, "position", 1.0, 1000)
        mouseMove(gallery.hoverRow, 150, 10)
        tryCompare(gallery.hoverRow, "hovered", true)
        // The press comes last: the pointer stays on the row's hover until then.
        mousePress(gallery.pressedButton)
        wait(300)
        savePicture(stage, "style-controls-gallery")
        mouseRelease(gallery.pressedButton)
        gallery.popup.close()
        gallery.drawer.close()
        gallery.comboBox.popup.close()
        tryCompare(gallery.drawer, "position", 0.0, 1000)
    }
}
