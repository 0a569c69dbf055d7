import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import VaxonTutorials
import brain as Brain

// The device light-pattern legend: one card per light pattern under colour
// headings, filtered by the colour chips above them. The selection lives in
// the card model and starts empty each time the page is made.
TS.Page {
    id: page
    objectName: "ziveZarududEdidezIziv"

    signal close()
    signal openSymbolsLegend()

    function goBack() { close() }

    // A legend text, filed in the tutorial text index under the legend's id.
    function indexed(text) {
        return Brain.TutorialIndex.str("PAT_LEGEND", text)
    }

    Component { id: noLight; Image { source: "resources/nolight.png" } }

    RizoDideduzOzivModel {
        id: cardModel
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Ring’s light is off"))
            listCategory: page.indexed(qsTr("No light"))
            description: page.indexed(qsTr("No light"))
            meaning: page.indexed(qsTr("The device is discharged or asleep."))
            icons: noLight
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Rainbow"))
            tags: [qsTr("On charger")]
            description: page.indexed(qsTr("Rainbow pattern, for 2 seconds"))
            meaning: page.indexed(qsTr("The device is positioned on its charger correctly and it’s turned on."))
            icons: TC.ActionIcons.rainbowPattern2Sec
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("White"))
            tags: [qsTr("During authentication")]
            description: page.indexed(qsTr("White, solid"))
            meaning: page.indexed(qsTr("The device is awoken and waiting for your finger to scan it."))
            icons: TC.RingCircles.whiteRing
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Blue"))
            tags: [qsTr("After authentication and 2 taps")]
            tagsAreOr: true
            description: page.indexed(qsTr("Blue & White, pulsing"))
            meaning: page.indexed(qsTr("Ring’s Bluetooth pairing mode is enabled, The device can be paired to computers or new companion apps."))
            icons: TC.RingCircles.blueWhiteFast
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Blue"))
            tags: [qsTr("After authentication")]
            description: page.indexed(qsTr("Blue, pulsing"))
            meaning: page.indexed(qsTr("Ring’s Bluetooth mode is enabled, The device can be used as a FIDO authenticator with previously paired computers or companion apps."))
            icons: TC.RingCircles.blueRingFast
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Purple"))
            tags: [qsTr("After authentication")]
            description: page.indexed(qsTr("Purple, pulsing"))
            meaning: page.indexed(qsTr("Device's NFC is turned on. The device is ready to be added as the new authentication method or it is ready to log in to the selected services."))
            icons: TC.RingCircles.purpleRingFast
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Red"))
            tags: [qsTr("On charger")]
            description: page.indexed(qsTr("Red, pulsing"))
            meaning: page.indexed(qsTr("Device battery level is low and charging."))
            icons: TC.RingCircles.redRingFast
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Red"))
            tags: [qsTr("After a tap")]
            description: page.indexed(qsTr("Red, blinked once"))
            meaning: page.indexed(qsTr("Device battery level is low."))
            icons: TC.ActionIcons.redBlinkedOnce
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Red"))
            tags: [qsTr("During authentication")]
            description: page.indexed(qsTr("Red, blinked twice"))
            meaning: page.indexed(qsTr("Authentication failed, try again."))
            icons: TC.ActionIcons.redBlinkedTwice
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Yellow"))
            tags: [qsTr("On charger")]
            description: page.indexed(qsTr("Yellow, pulsing"))
            meaning: page.indexed(qsTr("Device battery level is medium and charging."))
            icons: TC.RingCircles.yellowRingFast
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Yellow"))
            tags: [qsTr("After a tap")]
            description: page.indexed(qsTr("Yellow, blinked once"))
            meaning: page.indexed(qsTr("Device battery level is medium."))
            icons: TC.ActionIcons.yellowPulsedOnce
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Green"))
            tags: [qsTr("On charger")]
            description: page.indexed(qsTr("Green, solid"))
            meaning: page.indexed(qsTr("Device battery is fully charged."))
            icons: TC.RingCircles.greenRing
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Green"))
            tags: [qsTr("On charger")]
            description: qsTr("Green, pulsing")
            meaning: page.indexed(qsTr("Device battery level is high, but still charging."))
            icons: TC.RingCircles.greenRingPulsing
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Green"))
            tags: [qsTr("After a tap")]
            description: page.indexed(qsTr("Green, blinked once"))
            meaning: page.indexed(qsTr("Device battery level is high."))
            icons: TC.ActionIcons.greenPulsedOnce
        }
        RizoDideduzOzivData {
            category: page.indexed(qsTr("Green"))
            tags: [qsTr("After authentication")]
            description: page.indexed(qsTr("Green, blinked twice"))
            meaning: page.indexed(qsTr("The fingerprint authentication was successful."))
            icons: TC.ActionIcons.greenPulsedTwice
        }
    }

    header: TC.CommonToolbar {
        pageTitle: page.indexed(qsTr("Device patterns legend"))
        leftButton: backButtonComponent
        rightButton: infoButtonComponent
        onBackButtonClicked: page.close()
        onInfoButtonClicked: page.openSymbolsLegend()
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        bottomMargin: settings.bottomSpacing
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 0

            ListView {
                id: chipRow
                objectName: "chipRow"
                orientation: ListView.Horizontal
                spacing: 8
                model: cardModel.tagModel
                Layout.topMargin: 32
                Layout.bottomMargin: 48
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.preferredHeight: 44

                delegate: TS.Button {
                    id: tagDelegate
                    required property int index
                    required property string tag
                    required property bool tagSelected
                    objectName: "chip_" + tag
                    text: tag
                    implicitHeight: 44
                    font.family: TS.Urbanist.medium.font.family
                    font.styleName: TS.Urbanist.medium.font.styleName
                    font.letterSpacing: 0
                    font.pixelSize: 16
                    checkable: false
                    checked: tagSelected
                    icon.source: checked ? "resources/clear_tag.png" : ""
                    spacing: 10
                    // Mirrored so that the icon stands to the right of the text.
                    LayoutMirroring.enabled: true
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 10
                    bottomPadding: 10
                    background: TS.RectangleWithCustomBorder {
                        implicitWidth: 64
                        implicitHeight: 44
                        borderRadius: 16
                        borderColor: tagDelegate.checked || tagDelegate.pressed || tagDelegate.hovered ? "#6C47E2" : "#33F9FAFB"
                        borderOpacity: 1.0
                        interiorColor: tagDelegate.pressed || tagDelegate.checked ? "#6C47E2" : "#26D9D9D9"
                        interiorOpacity: 1.0
                    }
                    onClicked: {
                        if (checked)
                            cardModel.uncheckTag(index)
                        else
                            cardModel.checkTag(index)
                    }
                }
            }

            ListView {
                id: cardList
                objectName: "cardList"
                interactive: false
                spacing: 16
                model: cardModel.filteredCards
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.preferredHeight: contentHeight

                section.property: "category"
                section.criteria: ViewSection.FullString
                section.delegate: TS.SButtonSemi {
                    required property string section
                    objectName: "sectionHeading"
                    width: cardList.width
                    text: section
                    elide: Text.ElideRight
                    bottomPadding: 16
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                }

                delegate: RizoDideduzOziv {
                    required property var modelData
                    width: cardList.width
                    cardTags: modelData.tags
                    cardDescription: modelData.description
                    cardMeaning: modelData.meaning
                    cardIcons: modelData.icons
                    cardSeparator: modelData.tagsAreOr ? qsTr("or") : ""
                }
            }

            TS.Button {
                objectName: "closeButton"
                text: qsTr("Close")
                Layout.topMargin: 56
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                onClicked: page.close()
            }
        }
    }
}
