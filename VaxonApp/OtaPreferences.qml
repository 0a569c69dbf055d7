import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import brain

// What the staged update will do, chosen by a developer before it starts:
// ranked or all channels, the stages, each stage's channel and three
// developer options. Every choice is the controller's or a channel model's;
// each box shows the value it controls, so a write the controller ignores
// springs back instead of showing a tick that does nothing.
TS.Page {
    id: page
    objectName: "otaPreferences"

    readonly property var controller: bundleUpdateController
    property QtObject firmwareChannels: controller.firmwareChannels
    property QtObject bundleChannels: controller.bundleChannels
    property QtObject bootloaderChannels: controller.bootloaderChannels
    property QtObject secureElementChannels: controller.secureElementChannels
    property bool anyLoaderActive: bundleChannels.refreshingModel || firmwareChannels.refreshingModel
                                   || bootloaderChannels.refreshingModel || secureElementChannels.refreshingModel
                                   || controller.channelRefreshPending
    property bool anyStageSelected: controller.bundleUpdateSelected || controller.bootloaderUpdateSelected
                                    || controller.firmwareUpdateSelected || controller.secureElementUpdateSelected

    signal clickedBack()
    signal clickedStart()

    function goBack() { clickedBack() }

    function hintText() {
        if (anyLoaderActive)
            return qsTr("Checking for update. Please place your ring on its charger.")
        if (controller.bundleUpdateSelected)
            return qsTr("Bundle update is selected. Deselect it to choose individual stages and channels.")
        return qsTr("Select the update stages and channels, then continue.")
    }

    function setOnlyRanked(value) {
        bundleChannels.onlyRanked = value
        firmwareChannels.onlyRanked = value
        bootloaderChannels.onlyRanked = value
    }

    Component.onCompleted: {
        controller.refreshPreferences()
        bundleChannels.refreshChannels()
        firmwareChannels.refreshChannels()
        bootloaderChannels.refreshChannels()
        if (!EXTERNAL_RELEASE)
            secureElementChannels.refreshChannels()
    }
    Component.onDestruction: controller.exitPreferences()

    // A box that shows a value of the controller: the user's toggle writes
    // it, then the box follows the value again (a toggle breaks the binding).
    component ValueCheckBox: TS.CheckBox {
        id: box
        property var readValue: function () { return false }
        property var writeValue: function (value) {}
        Layout.fillWidth: true
        checked: readValue()
        onToggled: {
            writeValue(checked)
            checked = Qt.binding(function () { return box.readValue() })
        }
    }

    component ChannelComboBox: TS.ComboBox {
        id: combo
        property QtObject channels
        property bool stageSelected: true
        Layout.fillWidth: true
        model: channels
        textRole: "channelDisplayName"
        enabled: !channels.refreshingModel && stageSelected
        currentIndex: channels.selectedChannelIndex
        onActivated: index => {
            channels.selectedChannelIndex = index
            currentIndex = Qt.binding(function () { return combo.channels.selectedChannelIndex })
        }
    }

    component SectionLabel: TS.SButtonMed {
        Layout.fillWidth: true
        color: TS.VaxonStyleDefs.neutralWhiteT85
    }

    header: TC.CommonToolbar {
        objectName: "toolbar"
        pageTitle: qsTr("Firmware update")
        leftButton: backButtonComponent
        onBackButtonClicked: page.clickedBack()
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            TS.Button {
                objectName: "updateButton"
                Layout.fillWidth: true
                text: qsTr("Update")
                enabled: !page.anyLoaderActive && page.anyStageSelected
                onClicked: page.clickedStart()
            }
        }
    }

    Flickable {
        id: flickable
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: prefsColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: prefsColumn
            objectName: "prefsColumn"
            width: flickable.width
            spacing: 0

            TS.TextBodyMed {
                objectName: "hint"
                Layout.fillWidth: true
                Layout.bottomMargin: 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.hintText()
            }
            TS.RadioButton {
                objectName: "rankedOnly"
                Layout.fillWidth: true
                text: qsTr("Display only ranked channels (recommended)")
                enabled: !page.anyLoaderActive
                checked: page.firmwareChannels.onlyRanked
                onPressed: page.setOnlyRanked(true)
            }
            TS.RadioButton {
                objectName: "allChannels"
                Layout.fillWidth: true
                text: qsTr("Display all channels")
                enabled: !page.anyLoaderActive
                checked: !page.firmwareChannels.onlyRanked
                onPressed: page.setOnlyRanked(false)
            }
            SectionLabel { text: qsTr("Stages") }
            ValueCheckBox {
                objectName: "bundleBox"
                text: qsTr("Bundle")
                visible: !EXTERNAL_RELEASE
                enabled: !page.anyLoaderActive
                readValue: function () { return page.controller.bundleUpdateSelected }
                writeValue: function (value) { page.controller.bundleUpdateSelected = value }
            }
            ValueCheckBox {
                objectName: "bootloaderBox"
                text: qsTr("Bootloader")
                visible: !EXTERNAL_RELEASE && !page.controller.bundleUpdateSelected
                enabled: !page.anyLoaderActive
                readValue: function () { return page.controller.bootloaderUpdateSelected }
                writeValue: function (value) { page.controller.bootloaderUpdateSelected = value }
            }
            ValueCheckBox {
                objectName: "firmwareBox"
                text: qsTr("Firmware")
                visible: !EXTERNAL_RELEASE && !page.controller.bundleUpdateSelected
                enabled: !page.anyLoaderActive && !page.controller.bootloaderUpdateSelected
                readValue: function () { return page.controller.firmwareUpdateSelected }
                writeValue: function (value) { page.controller.firmwareUpdateSelected = value }
            }
            ValueCheckBox {
                objectName: "secureElementBox"
                text: qsTr("Secure Element")
                visible: !EXTERNAL_RELEASE && !page.controller.bundleUpdateSelected
                enabled: !page.anyLoaderActive
                readValue: function () { return page.controller.secureElementUpdateSelected }
                writeValue: function (value) { page.controller.secureElementUpdateSelected = value }
            }
            SectionLabel {
                objectName: "bundleChannelLabel"
                text: qsTr("Bundle channel")
                visible: page.controller.bundleUpdateSelected
            }
            ChannelComboBox {
                objectName: "bundleComboBox"
                channels: page.bundleChannels
                visible: page.controller.bundleUpdateSelected
            }
            SectionLabel {
                objectName: "firmwareChannelLabel"
                text: qsTr("Firmware channel")
                visible: !page.controller.bundleUpdateSelected && (EXTERNAL_RELEASE || page.controller.firmwareUpdateSelected)
            }
            ChannelComboBox {
                objectName: "firmwareComboBox"
                channels: page.firmwareChannels
                stageSelected: page.controller.firmwareUpdateSelected
                visible: !page.controller.bundleUpdateSelected && (EXTERNAL_RELEASE || page.controller.firmwareUpdateSelected)
            }
            SectionLabel {
                objectName: "bootloaderChannelLabel"
                text: qsTr("Bootloader channel")
                visible: !page.controller.bundleUpdateSelected && (EXTERNAL_RELEASE || page.controller.bootloaderUpdateSelected)
            }
            ChannelComboBox {
                id: bootloaderComboBox
                objectName: "bootloaderComboBox"
                channels: page.bootloaderChannels
                stageSelected: page.controller.bootloaderUpdateSelected
                visible: !page.controller.bundleUpdateSelected && (EXTERNAL_RELEASE || page.controller.bootloaderUpdateSelected)
            }
            SectionLabel {
                objectName: "secureElementChannelLabel"
                text: qsTr("Secure Element channel")
                visible: !EXTERNAL_RELEASE && !page.controller.bundleUpdateSelected && page.controller.secureElementUpdateSelected
            }
            ChannelComboBox {
                id: secureElementComboBox
                objectName: "secureElementComboBox"
                channels: page.secureElementChannels
                stageSelected: page.controller.secureElementUpdateSelected
                visible: !EXTERNAL_RELEASE && !page.controller.bundleUpdateSelected && page.controller.secureElementUpdateSelected
            }
            ValueCheckBox {
                objectName: "safetyChecksBox"
                text: qsTr("Disable firmware version safety checks\n(FOR DEVELOPERS ONLY)")
                enabled: !page.anyLoaderActive
                readValue: function () { return page.controller.skipSafetyChecks }
                writeValue: function (value) { page.controller.skipSafetyChecks = value }
            }
            ValueCheckBox {
                objectName: "mfgBox"
                text: qsTr("Download MFG firmware\n(FOR DEVELOPERS ONLY)")
                visible: !page.controller.bundleUpdateSelected && page.controller.mfgImageAvailable
                enabled: !page.anyLoaderActive
                readValue: function () { return page.controller.mfgUpdate }
                writeValue: function (value) { page.controller.mfgUpdate = value }
            }
            ValueCheckBox {
                objectName: "devKeysBox"
                text: qsTr("Use dev keys?\n (FOR DEVELOPERS ONLY)")
                readValue: function () { return page.controller.metaLoader.useDevKeys }
                writeValue: function (value) { page.controller.metaLoader.useDevKeys = value }
            }
        }
    }
}
