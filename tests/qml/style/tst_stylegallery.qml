import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Window
import QtTest
import VaxonStyle as TS
import "../shared/picturecheck.js" as Picture

// One page in the app window's default size with every text style on the
// window background, saved as a picture when a screenshot folder is given.
TestCase {
    id: testCase
    name: "StyleGallery"
    when: windowShown
    visible: true
    width: 393
    height: 852

    readonly property var styleNames: [
        "Label", "Header1", "Header2Med", "Header2SemiL", "Header2SemiM", "Header3Semi",
        "Header4Semi", "Header4SemiUp", "TextBodyMed", "TextBodyMed1", "TextBodyMed2",
        "ButtonSemiLabel", "LabelButtonMed", "MButtonSemi", "MButtonMed", "MBButtonMed",
        "SButtonSemi", "SButtonMed", "XSButtonSemi", "XSButtonMed", "MBodyMed", "SBodyMed",
        "SBodyMed1", "SBodyMed2", "XSBodyMed", "XXSBodyMed"
    ]

    // Created per test and destroyed before it ends, so the pictures' textures
    // can be released while the window still exists.
    Component {
        id: galleryComponent

    Item {
        id: window
        property alias column: column
        property alias page: page
        width: 393
        height: 852

        TS.VaxonAppBackground {
            anchors.fill: parent
        }

        TS.Page {
            id: page
            anchors.fill: parent

            header: TS.ToolBar {
                TS.Header2SemiM {
                    text: "Text styles"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            ColumnLayout {
                id: column
                x: 20
                width: parent.width - 40
                spacing: 2

                Repeater {
                    model: testCase.styleNames
                    delegate: Loader {
                        Layout.fillWidth: true
                        source: "qrc:/qt/qml/VaxonStyle/" + modelData + ".qml"
                        onLoaded: {
                            item.text = modelData + " " + item.font.pixelSize
                            item.elide = Text.ElideRight
                            item.width = Qt.binding(() => width)
                        }
                    }
                }
            }

            footer: TS.ToolBar {
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    TS.MButtonSemi { text: "Back"; anchors.verticalCenter: parent.verticalCenter }
                    TS.ToolSeparator { anchors.verticalCenter: parent.verticalCenter }
                    TS.MButtonMed { text: "Next"; anchors.verticalCenter: parent.verticalCenter }
                    TS.ToolSeparator { anchors.verticalCenter: parent.verticalCenter }
                    TS.Label { text: "Label (disabled)"; enabled: false; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
    }

    function test_everyStyleFitsOnThePage() {
        const window = galleryComponent.createObject(testCase)
        const column = window.column
        const page = window.page
        compare(column.children.length - 1, styleNames.length)   // the Repeater is a child too
        for (let i = 0; i < column.children.length; ++i) {
            const loader = column.children[i]
            if (!(loader instanceof Loader))
                continue
            compare(loader.status, Loader.Ready, String(loader.source))
            const bottom = loader.mapToItem(window, 0, loader.height).y
            verify(bottom <= window.height - page.footer.height, loader.item.text + " ends at " + bottom)
        }
        waitForRendering(window)
        const image = grabImage(window)
        verify(Picture.problem(image, window) === "", Picture.problem(image, window))
        if (screenshotDir !== "")
            image.save(screenshotDir + "/style-text-styles.png")
        // The background colour shows at the bottom-left corner.
        compare(image.red(0, window.height - 1), 3)
        compare(image.green(0, window.height - 1), 7)
        compare(image.blue(0, window.height - 1), 17)

        // The software scene graph keeps the textures of cached pictures until
        // the window releases its resources; without this they outlive the run.
        window.destroy()
        wait(0)
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
