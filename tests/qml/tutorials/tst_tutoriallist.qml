import QtQuick
import QtTest
import VaxonTutorials

// The tutorial list and the icon singleton: ids in the list's own order, the
// same objects as the properties, icons that resolve inside the module and
// load; and the module's two native element types declared in QML.
TestCase {
    id: testCase
    name: "TutorialList"
    when: windowShown
    visible: true
    width: 300
    height: 200

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component {
        id: imageComponent
        Image {}
    }

    function test_allTutorialsOrder() {
        const ids = []
        for (let i = 0; i < TutorialList.allTutorials.length; ++i)
            ids.push(TutorialList.allTutorials[i].globalId)
        compare(ids, ["how_to_start", "how_to_login", "how_to_bat", "how_to_auth", "how_to_nfc", "how_to_charge",
                      "sym_legend", "how_to_enable_bt"])
        verify(TutorialList.allTutorials[6] === TutorialList.symbolsLegendTutorial)
        verify(TutorialList.allTutorials[7] === TutorialList.howToEnableBtTutorial)
    }

    function test_icons_data() {
        return [
            { tag: "start", property: "howToStartTutorial", file: "how_to_start.png", name: "How to start using my ring?" },
            { tag: "login", property: "howToLogInTutorial", file: "how_to_login.png", name: "How do I log in with my ring?" },
            { tag: "battery", property: "howToBatteryTutorial", file: "how_to_check_battery.png", name: "How to check my ring\u2019s battery level?" },
            { tag: "auth", property: "howToAuthTutorial", file: "how_to_auth.png", name: "How to authenticate to my ring?" },
            { tag: "nfc", property: "howToNfcTutorial", file: "how_to_nfc.png", name: "How to turn on NFC on my ring?" },
            { tag: "charge", property: "howToChargeTutorial", file: "how_to_charge.png", name: "How to charge my ring?" },
            { tag: "bluetooth", property: "howToEnableBtTutorial", file: "how_to_enable_bt.png", name: "How to enable Bluetooth on my ring?" },
            { tag: "legend", property: "symbolsLegendTutorial", file: "how_to_legend.png", name: "Symbols legend" },
        ]
    }

    function test_icons(data) {
        const tutorial = TutorialList[data.property]
        compare(tutorial.name, data.name)
        compare(tutorial.iconPath, "qrc:/qt/qml/VaxonTutorials/resources/" + data.file)
        const image = createTemporaryObject(imageComponent, testCase, { source: tutorial.iconPath })
        tryCompare(image, "status", Image.Ready)
        compare(image.sourceSize, Qt.size(88, 40))
    }

    function test_twiceIcon() {
        compare(MiscIcons.twiceIcon, "qrc:/qt/qml/VaxonTutorials/resources/twice.png")
        const image = createTemporaryObject(imageComponent, testCase, { source: MiscIcons.twiceIcon })
        tryCompare(image, "status", Image.Ready)
        compare(image.sourceSize, Qt.size(62, 40))
    }

    Component { id: spyComponent; SignalSpy {} }

    Component {
        id: nativeTypes
        Item {
            width: 100
            height: 100
            property alias data0: record
            property alias controller: navigation
            property alias under: underneath
            MouseArea { id: underneath; anchors.fill: parent }
            TutorialData { id: record; globalId: "how_to_auth"; name: "Auth" }
            TutorialNavigationController { id: navigation; x: 10; y: 20; width: 30; height: 40 }
        }
    }

    function test_nativeTypesDeclared() {
        const holder = createTemporaryObject(nativeTypes, testCase)
        verify(holder)
        compare(holder.data0.globalId, "how_to_auth")
        compare(holder.data0.iconPath, "")
        const item = holder.controller
        compare(Qt.rect(item.x, item.y, item.width, item.height), Qt.rect(10, 20, 30, 40))
        compare(item.children.length, 0)
        // A click on it reaches the item underneath.
        const clicks = createTemporaryObject(spyComponent, testCase, { target: holder.under, signalName: "clicked" })
        mouseClick(item, 15, 20)
        compare(clicks.count, 1)
    }
}
