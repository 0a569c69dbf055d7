import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import VaxonPlatform
import VaxonTutorials as Tutorials
import brain as Brain

// The user's way into help: the support entries by category, a search over
// them with the recent searches, the support chat button and the device
// chooser of the factory reset. The pages the entries open go on the main
// window's stack above the page that holds the tab; outcomes of the tab
// itself travel by its signals.
Style.Page {
    id: tab
    objectName: "supportTab"
    spacing: 0

    signal closeSupportTab()
    signal factoryResetClicked()
    signal factoryResetDeviceClicked(int deviceIndex, string serialNumber)

    property bool needHideBottomToolbar: false
    property string lastSearchText: ""
    property bool mainCloseButtonVisible: true

    readonly property alias mainSupportModel: mainSupportModel
    readonly property alias recentSearchesModel: recentSearchesModel
    readonly property alias supportSearchModel: supportSearchModel
    readonly property alias stackView: stackView
    readonly property alias factoryResetDeviceSelector: factoryResetDeviceSelector

    function goBack() {
        if (!stackView.busy && stackView.currentItem)
            stackView.currentItem.goBack()
    }

    function goBackToSupportTab() {
        applicationStackView.pop()
    }

    function invokeSearch(text) {
        // The text is the user's typing: the log gives only its length.
        console.debug("Invoke search (" + text.length + " chars)")
        lastSearchText = text
        stackView.replace(stackView.currentItem, searchResultsPage, {}, QQC.StackView.Immediate)
    }

    // Opens a link outside the program; a link nothing can open is ignored.
    function openLink(address) {
        if (!Qt.openUrlExternally(address))
            console.warn("No program opened " + address)
    }

    function chooseFactoryReset() {
        if (app.isPaired && app.pairedDevicesModel && app.pairedDevicesModel.count > 0)
            factoryResetDeviceSelector.open()
        else
            tab.factoryResetClicked()
    }

    // The entry kinds and how each draws itself.
    component RootCategoryElement: Brain.LeafSupportDbElement {
        id: rootElement
        delegate: Component {
            SupportMainCategoryElement {
                objectName: "entry:" + rootElement.tutorialId
                text: rootElement.title
                icon.source: Qt.resolvedUrl(rootElement.iconPath)
                onClicked: rootElement.clicked()
            }
        }
    }
    component FindOutMoreElement: Brain.LeafSupportDbElement {
        id: findOutElement
        delegate: Component {
            FindOutMoreButton {
                objectName: "entry:" + findOutElement.tutorialId
                icon.source: Qt.resolvedUrl(findOutElement.iconPath)
                icon.width: 64
                icon.height: 64
                text: findOutElement.title
                onClicked: findOutElement.clicked()
            }
        }
    }
    component StillInTroubleElement: Brain.LeafSupportDbElement {
        id: troubleElement
        property string iconPath: ""
        delegate: Component {
            SettingsButton {
                objectName: "entry:" + troubleElement.title
                icon.source: Qt.resolvedUrl(troubleElement.iconPath)
                text: troubleElement.title
                onClicked: troubleElement.clicked()
            }
        }
    }
    component HowToStartElement: Brain.HorizontalSupportDbElement {
        delegate: Component { ListView { orientation: ListView.Horizontal; spacing: 8 } }
    }
    component HowToStartItemElement: Brain.LeafSupportDbElement {
        delegate: Component { TutorialButtonElement {} }
    }

    Brain.SupportDbModel {
        id: mainSupportModel

        RootCategoryElement {
            title: Brain.TutorialIndex.str("", qsTr("What is my device doing?"))
            iconPath: "resources/app/what-does-my-ring-say.png"
            tutorialId: "LED_QUIZ"
            onClicked: applicationStackView.push(ledQuizPage)
        }
        RootCategoryElement {
            title: Brain.TutorialIndex.str("", qsTr("Device light legend"))
            iconPath: "resources/app/ring-light-legend.png"
            tutorialId: "PAT_LEGEND"
            onClicked: applicationStackView.push(ziveZarududEdidezIziv)
        }
        HowToStartElement {
            id: howToStartGroup
            category: qsTr("How to start")
            delegate: Component {
                ListView {
                    objectName: "howToStartList"
                    implicitHeight: 158
                    orientation: ListView.Horizontal
                    spacing: 8
                    model: howToStartGroup
                    delegate: QuickTipsDelegate {
                        required property var supportElement
                        objectName: "entry:" + supportElement.tutorialId
                        implicitWidth: 164
                        implicitHeight: 158
                        itemName: supportElement.title
                        itemContentIcon: Qt.resolvedUrl(supportElement.iconPath)
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(0x6C / 255, 0x47 / 255, 0xE2 / 255, 0.25) }
                            GradientStop { position: 1; color: Qt.rgba(0x6C / 255, 0x47 / 255, 0xE2 / 255, 0.05) }
                        }
                        onClicked: supportElement.clicked()
                    }
                }
            }
            HowToStartItemElement {
                title: Brain.TutorialIndex.str("", qsTr("How to start using my device?"))
                iconPath: "resources/app/how-to-start-using-my-ring.png"
                tutorialId: "HOW_TO_START"
                onClicked: applicationStackView.push(howToStartTutorialComponent)
            }
            HowToStartItemElement {
                title: Brain.TutorialIndex.str("", qsTr("How to log in with my device?"))
                iconPath: "resources/app/how-to-login.png"
                tutorialId: "HOW_TO_LOGIN"
                onClicked: tab.openLink(settings.makerWebSite + "/integrations")
            }
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("How to check my device's battery level?"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_battery_level.png"
            tutorialId: "BAT_LEVEL"
            onClicked: {
                const tutorial = applicationStackView.push(checkBatteryLevel)
                tutorial.closed.connect(() => applicationStackView.pop(QQC.StackView.PushTransition))
                tutorial.wentBack.connect(() => applicationStackView.pop(QQC.StackView.PopTransition))
            }
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("How to authenticate to my device?"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_auth.png"
            tutorialId: "HOW_TO_FP"
            onClicked: {
                const tutorial = applicationStackView.push(fingerprintVerificationTutorial)
                tutorial.wentBack.connect(tab.goBackToSupportTab)
                tutorial.closed.connect(tab.goBackToSupportTab)
                tutorial.wentNext.connect(tab.goBackToSupportTab)
            }
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("How to turn on NFC on my device?"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_nfc.png"
            tutorialId: "HOW_TO_FIDO"
            onClicked: {
                const tutorial = applicationStackView.push(fidoAuthenticatorTutorial)
                tutorial.wentBack.connect(tab.goBackToSupportTab)
                tutorial.closed.connect(tab.goBackToSupportTab)
                tutorial.wentNext.connect(tab.goBackToSupportTab)
            }
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("How to charge my device?"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_how_to_charge.png"
            tutorialId: "HOW_TO_CHARGE"
            onClicked: applicationStackView.push(chargeTutorialPage)
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("How to enable Bluetooth on my device?"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_bluetooth.png"
            tutorialId: "ENABLE_BT"
            onClicked: applicationStackView.push(turnOnBluetoothTutorial)
        }
        FindOutMoreElement {
            title: Brain.TutorialIndex.str("", qsTr("Symbols legend"))
            category: qsTr("Find out more")
            iconPath: "resources/app/Find_out_legend.png"
            tutorialId: "SYM_LEGEND"
            onClicked: applicationStackView.push(symbolsLegend)
        }
        StillInTroubleElement {
            title: Brain.TutorialIndex.str("CONTACT_US", qsTr("Contact us"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_contact.png"
            tutorialId: "CONTACT_US"
            onClicked: tab.openLink(Brain.WebSite.supportMailUrl("Vaxon In-App Support", "Add your message here..."))
        }
        StillInTroubleElement {
            title: Brain.TutorialIndex.str("REPORT_BUG", qsTr("Report a bug"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_bug.png"
            tutorialId: "REPORT_BUG"
            onClicked: applicationStackView.push(reportIssueFlowPage)
        }
        StillInTroubleElement {
            title: Brain.TutorialIndex.str("VAXON_WEB", qsTr("Go to Vaxon website"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_link.png"
            tutorialId: "VAXON_WEB"
            onClicked: tab.openLink(settings.makerWebSite + "/")
        }
        StillInTroubleElement {
            id: factoryResetElement
            title: Brain.TutorialIndex.str("FACTORY_RESET", qsTr("Factory reset"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_Factory_Reset.png"
            tutorialId: "FACTORY_RESET"
            enabled: app.isPaired || !EXTERNAL_RELEASE
            onClicked: {
                if (enabled)
                    tab.chooseFactoryReset()
            }
        }
        StillInTroubleElement {
            title: Brain.TutorialIndex.str("XJ3_RECOVERY", qsTr("Vaxon Recovery"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_Factory_Reset.png"
            tutorialId: "XJ3_RECOVERY"
            onClicked: main.openXJ3RecoveryPage()
        }
        StillInTroubleElement {
            title: Brain.TutorialIndex.str("XJ3_MANAGE", qsTr("Enter Shipping Mode"))
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_Factory_Reset.png"
            tutorialId: "XJ4_MANAGE"
            onClicked: main.openShipingMode()
        }

        Component.onCompleted: {
            if (!EXTERNAL_RELEASE)
                mainSupportModel.add(ringLoggingElement.createObject(mainSupportModel))
        }
    }

    Component {
        id: ringLoggingElement
        StillInTroubleElement {
            title: "Upload device logs"
            category: qsTr("Still in trouble?")
            iconPath: "resources/app/Icon_bug.png"
            onClicked: main.openRingLoggingPage()
        }
    }

    Brain.RecentSearchesModel { id: recentSearchesModel }

    Brain.SupportSearchModel {
        id: supportSearchModel
        sourceModel: mainSupportModel
        searchText: tab.lastSearchText
    }

    DeviceSelectorPopup {
        id: factoryResetDeviceSelector
        objectName: "factoryResetDeviceSelector"
        model: app.pairedDevicesModel
        title: qsTr("Select device to factory reset")
        actionButtonText: qsTr("Continue")
        onDeviceSelected: (index, serialNumber) => tab.factoryResetDeviceClicked(index, serialNumber)
    }

    Component {
        id: howToStartTutorialComponent
        Tutorials.RegistrationTutorial {
            onFinished: applicationStackView.pop(QQC.StackView.PushTransition)
            onGoToSupport: applicationStackView.pop(QQC.StackView.PushTransition)
            onLoginTutorial: main.replaceApplicationTopPush(loginTutorialComponent)
        }
    }
    Component {
        id: loginTutorialComponent
        Tutorials.LoginTutorial {
            onFinished: applicationStackView.pop(QQC.StackView.PushTransition)
            onGoToSupport: applicationStackView.pop(QQC.StackView.PushTransition)
        }
    }

    Style.StackView {
        id: stackView
        objectName: "supportStackView"
        anchors.fill: parent
        initialItem: mainPage
    }

    Component {
        id: mainPage
        Style.Page {
            id: mainPageItem
            objectName: "supportMainPage"
            background: Item {}

            function goBack() { tab.closeSupportTab() }

            QQC.StackView.onActivated: tab.needHideBottomToolbar = false

            header: CommonToolbar {
                leftButton: tab.mainCloseButtonVisible ? backButtonComponent : null
                rightButton: searchButtonComponent
                titleArea: Component { Item {} }
                titleLoaderMiminumHeight: 0
                onBackButtonClicked: mainPageItem.goBack()
                onSearchButtonClicked: {
                    tab.lastSearchText = ""
                    stackView.replace(stackView.currentItem, searchPage, {}, QQC.StackView.PushTransition)
                }
            }

            ListView {
                id: supportList
                objectName: "supportList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                spacing: 8
                model: mainSupportModel
                header: Style.Header2SemiL {
                    width: supportList.width
                    text: qsTr("How can we help you?")
                    elide: Text.ElideRight
                    bottomPadding: 40
                    onHeightChanged: {
                        if (!supportList.userScrolled)
                            supportList.contentY = supportList.originY
                    }
                }
                section.property: "category"
                section.delegate: Item {
                    required property string section
                    objectName: "section:" + section
                    width: supportList.width
                    // The first entries stand under the page header, without one.
                    height: section === "" ? 0 : sectionLabel.implicitHeight
                    Style.SButtonSemi {
                        id: sectionLabel
                        width: parent.width
                        visible: parent.section !== ""
                        text: parent.section
                        textFormat: Text.PlainText
                        topPadding: 40
                        bottomPadding: 16
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                    }
                }
                delegate: Loader {
                    required property var supportElement
                    width: supportList.width
                    sourceComponent: supportElement.delegate
                }
                footer: Item { width: supportList.width; height: 256 }
                // Starts at its header; the header grows once its font is
                // in, which would leave the list scrolled past it.
                property bool userScrolled: false
                onMovementStarted: userScrolled = true
            }

            Tutorials.SupportChatButton {
                anchors.right: supportList.right
                anchors.bottom: supportList.bottom
                anchors.bottomMargin: 16
                onClicked: main.openSupportChat()
            }
        }
    }

    Component {
        id: searchPage
        Style.Page {
            id: searchPageItem
            objectName: "supportSearchPage"
            background: Item {}

            function goBack() {
                stackView.replace(stackView.currentItem, mainPage, {}, QQC.StackView.PopTransition)
            }

            QQC.StackView.onActivated: {
                tab.needHideBottomToolbar = true
                tab.lastSearchText = ""
            }
            Component.onCompleted: Brain.TutorialIndex.refresh()

            header: CommonToolbar {
                id: searchToolbar
                titleArea: Component { Item {} }
                titleLoaderMiminumHeight: 0
                onBackButtonClicked: searchPageItem.goBack()
                toolButtonArea: Component {
                    RowLayout {
                        spacing: 16
                        Loader {
                            sourceComponent: searchToolbar.backButtonComponent
                            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        }
                        SearchTextField {
                            objectName: "searchField"
                            text: tab.lastSearchText
                            ImHelper.applyPlatformFixes: true
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            Component.onCompleted: forceActiveFocus()
                            onAccepted: {
                                const typed = text
                                recentSearchesModel.add(typed)
                                tab.invokeSearch(typed)
                            }
                        }
                    }
                }
            }

            ListView {
                id: recentList
                objectName: "recentSearchesList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                model: recentSearchesModel
                header: Style.Header3Semi {
                    width: recentList.width
                    text: qsTr("Recent searches")
                    elide: Text.ElideRight
                }
                delegate: SearchElement {
                    required property string search_text
                    objectName: "recentSearch"
                    width: recentList.width
                    text: search_text
                    onClicked: tab.invokeSearch(search_text)
                }
                footer: Item { width: recentList.width; height: 100 }
            }
        }
    }

    Component {
        id: searchResultsPage
        Style.Page {
            id: resultsPageItem
            objectName: "supportSearchResultsPage"
            background: Item {}

            function goBack() {
                stackView.replace(stackView.currentItem, mainPage, {}, QQC.StackView.PopTransition)
            }

            QQC.StackView.onActivated: tab.needHideBottomToolbar = true
            Component.onCompleted: Brain.TutorialIndex.refresh()

            header: CommonToolbar {
                id: resultsToolbar
                titleArea: Component { Item {} }
                titleLoaderMiminumHeight: 0
                onBackButtonClicked: resultsPageItem.goBack()
                toolButtonArea: Component {
                    RowLayout {
                        spacing: 16
                        Loader {
                            sourceComponent: resultsToolbar.backButtonComponent
                            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        }
                        SearchTextField {
                            objectName: "searchField"
                            text: tab.lastSearchText
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            onAccepted: {
                                const typed = text
                                recentSearchesModel.add(typed)
                                tab.lastSearchText = typed
                            }
                        }
                    }
                }
            }

            ListView {
                id: resultsList
                objectName: "searchResultsList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                spacing: 8
                visible: supportSearchModel.resultCount !== 0
                model: supportSearchModel
                delegate: FindOutMoreButton {
                    required property var supportElement
                    objectName: "result:" + supportElement.title
                    width: resultsList.width
                    icon.source: Qt.resolvedUrl(supportElement.iconPath)
                    icon.width: 64
                    icon.height: 64
                    text: supportElement.title
                    onClicked: supportElement.clicked()
                }
                footer: Item { width: resultsList.width; height: 100 }
            }

            Flickable {
                objectName: "noResultsView"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                visible: supportSearchModel.resultCount === 0
                contentHeight: noResultsColumn.implicitHeight
                ColumnLayout {
                    id: noResultsColumn
                    width: parent.width
                    spacing: 8
                    Image {
                        source: Qt.resolvedUrl("resources/app/no_results.png")
                        Layout.alignment: Qt.AlignHCenter
                        Layout.bottomMargin: 24
                    }
                    Style.Header3Semi {
                        objectName: "noResultsTitle"
                        // The searched text as typed: never read as markup.
                        textFormat: Text.PlainText
                        text: qsTr("Couldn't find “%1“").arg(supportSearchModel.searchText)
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Style.TextBodyMed1 {
                        textFormat: Text.PlainText
                        text: qsTr("Please try a different phrase")
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
