import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import brain

// The licence agreement: the text in a scrolling frame, one box for the licence
// and one for the privacy agreement (both stored by App at once), "Continue"
// once both are ticked. It has no goBack(): Back does nothing here, the header's
// back button returns to the splash page.
Style.Page {
    id: page
    objectName: "eulaPage"

    property string language: "en"

    signal continueClicked()

    readonly property bool frenchCanada: language === "fr_CA"
    readonly property string licenceAddress: WebSite.baseUrl
        + (frenchCanada ? "/fr-ca/conditions-générales" : "/terms-conditions")
    readonly property string privacyAddress: WebSite.baseUrl
        + (frenchCanada ? "/fr-ca/politique-de-confidentialite" : "/privacy-policy/app")

    header: Column {
        ToolBarButtons {
            objectName: "eulaToolbar"
            x: 20
            width: page.width - 40
            goBackVisible: true
            needHelpVisible: false
            onGoBackClicked: applicationStackView.replace(splashPage, { "displaySplash": false },
                                                          QQC.StackView.PopTransition)
        }
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true

        Column {
            id: bodyColumn
            anchors.fill: parent

            Item { width: 1; height: 16 }
            Style.Header2SemiL {
                id: title
                objectName: "eulaTitle"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                text: qsTr("Required agreement")
            }
            Item { width: 1; height: 38 }
            Style.MBButtonMed {
                id: instruction
                objectName: "eulaInstruction"
                width: parent.width
                wrapMode: Text.WordWrap
                color: "#fefefe"
                text: qsTr("Please read and accept before the setup")
            }
            Item { width: 1; height: 32 }
            MessageFrame {
                id: frame
                width: parent.width
                height: Math.max(0, bodyColumn.height - 16 - title.height - 38 - instruction.height - 32
                                 - 16 - navigationButton.height)

                QQC.ScrollView {
                    id: scroller
                    objectName: "eulaScroller"
                    anchors.fill: parent
                    anchors.margins: 16
                    clip: true
                    contentWidth: frame.width - 32
                    QQC.ScrollBar.horizontal.policy: QQC.ScrollBar.AlwaysOff
                    QQC.ScrollBar.vertical.policy: QQC.ScrollBar.AlwaysOn

                    Style.SButtonSemi {
                        id: licenceText
                        objectName: "eulaText"
                        width: frame.width - 32
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: Style.VaxonStyleDefs.neutralWhite
                        font.pixelSize: 16
                        text: EulaReader.loadEula(page.language)
                    }
                }
            }
            Item { width: 1; height: 16 }
            Style.Button {
                id: navigationButton
                objectName: "readMoreButton"
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property Flickable flick: scroller.contentItem
                readonly property bool scrollNearBottom: flick.contentY >= licenceText.height - 300
                text: scrollNearBottom ? qsTr("Back to top") : qsTr("Read more")
                onClicked: {
                    if (scrollNearBottom)
                        flick.contentY = 0
                    else if (flick.contentY + 200 >= licenceText.height - 300)
                        flick.contentY = licenceText.height - 300
                    else
                        flick.contentY += 200
                }
            }
        }
    }

    footer: Style.ToolBar {
        Column {
            anchors.left: parent.left
            anchors.right: parent.right

            Item { width: 1; height: 16 }
            Style.CheckBox {
                objectName: "licenceBox"
                width: parent.width
                font.pixelSize: 18
                checked: app.eulaAccepted
                text: qsTr("I know and accept the <a href=\"%1\">Vaxon Ring Mobile Application End User License Agreement</a>").arg(page.licenceAddress)
                onToggled: app.eulaAccepted = checked
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
            Style.CheckBox {
                objectName: "privacyBox"
                width: parent.width
                font.pixelSize: 18
                checked: app.tosAccepted
                text: qsTr("I know and accept the <a href=\"%1\">Vaxon Privacy Agreement</a>").arg(page.privacyAddress)
                onToggled: app.tosAccepted = checked
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
            Style.Button {
                objectName: "continueButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 36
                text: qsTr("Continue")
                enabled: app.eulaAccepted && app.tosAccepted
                onClicked: page.continueClicked()
            }
        }
    }
}
