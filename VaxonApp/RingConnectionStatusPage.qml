import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The outcome of one step: title, upper text, picture, lower text, an optional
// boxed extra text, a main button and an optional second button. Users set the
// properties and handle the two signals; the page has no other logic.
Style.Page {
    id: page
    objectName: "ringConnectionStatusPage"

    property string mainTitle: qsTr("Device Connected!")
    property int mainTitleAlignment: Text.AlignLeft
    property string topReason: qsTr("Now, for the security reasons, we must <font color=\"%1\">verify you’re connecting to the correct Vaxon device.</font>").arg(Style.VaxonStyleDefs.neutralWhite)
    property url middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
    property string bottomReason: qsTr("We will ask you three times to indicate what pattern your device is displaying.")
    property int bottomAlignment: Text.AlignLeft
    property string buttonTitle: qsTr("Start Device Verification")
    property string secondaryButtonTitle: ""
    property string extendedDescription: ""
    property color topColor: Style.VaxonStyleDefs.neutralWhiteT85
    property color bottomColor: Style.VaxonStyleDefs.neutralWhite
    property bool buttonClickableOnce: false
    property bool buttonIsEnabled: true
    property bool goBackVisible: false

    signal buttonClicked()
    signal secondaryButtonClicked()

    // Empty: a user that needs back handling declares its own goBack().
    function goBack() {}

    header: CommonToolbar {
        id: toolbar
        pageTitle: page.mainTitle
        pageTitleAlignment: page.mainTitleAlignment
        leftButton: page.goBackVisible ? toolbar.backButtonComponent : null
        onBackButtonClicked: page.goBack()
    }

    Flickable {
        id: body
        objectName: "resultBody"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: outer.height
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: outer
            width: body.width

            ColumnLayout {
                width: parent.width
                height: Math.max(implicitHeight, body.height)
                spacing: 0

                Style.MBodyMed {
                    objectName: "topReason"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.alignment: Qt.AlignTop
                    text: page.topReason
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                    color: page.topColor
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.maximumHeight: 48 }
                CentralScalableImage {
                    objectName: "middleIcon"
                    source: page.middleIcon
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: Math.min(outer.width, sourceSize.width)
                    Layout.preferredWidth: Math.min(outer.width, sourceSize.width)
                    Layout.preferredHeight: sourceSize.width > 0
                        ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                    fillMode: Image.PreserveAspectFit
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.maximumHeight: 48 }
                Style.MBodyMed {
                    objectName: "bottomReason"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.alignment: Qt.AlignTop
                    text: page.bottomReason
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: page.bottomAlignment
                    color: page.bottomColor
                }
                Item { visible: extraBox.visible; Layout.fillHeight: true }
                Style.Pane {
                    id: extraBox
                    objectName: "extendedDescriptionBox"
                    visible: page.extendedDescription !== ""
                    padding: 16
                    Layout.topMargin: 16
                    Layout.fillWidth: true
                    Style.SBodyMed {
                        width: parent.width
                        text: page.extendedDescription
                        textFormat: Text.RichText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: page.bottomColor
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }

    footer: Style.ToolBar {
        largerPadding: true
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            Style.Button {
                id: mainButton
                objectName: "mainButton"
                width: parent.width
                text: page.buttonTitle
                enabled: page.buttonIsEnabled
                onClicked: {
                    if (page.buttonClickableOnce)
                        enabled = false
                    page.buttonClicked()
                }
            }
            PrimaryBlackButton {
                id: secondButton
                objectName: "secondaryButton"
                width: parent.width
                text: page.secondaryButtonTitle
                enabled: page.buttonIsEnabled
                visible: page.secondaryButtonTitle !== ""
                onClicked: {
                    if (page.buttonClickableOnce)
                        enabled = false
                    page.secondaryButtonClicked()
                }
            }
        }
    }
}
