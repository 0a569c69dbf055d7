import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import brain

// The home page's "About" tab: links to the product site, a mail to support,
// the report-issue flow, the organisation sign-in, the terms and the privacy
// policy, then the application version. Site and mailbox are settings
// (WebSite).
Style.Page {
    id: page
    objectName: "aboutPage"

    header: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 16

            ToolBarButtons {
                objectName: "aboutToolbar"
                Layout.fillWidth: true
            }
            Style.Header2SemiL {
                objectName: "aboutTitle"
                text: qsTr("About")
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        id: body
        objectName: "aboutBody"
        anchors.fill: parent
        anchors.topMargin: 24
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: entries.implicitHeight

        ColumnLayout {
            id: entries
            width: body.width
            spacing: 8

            AboutEntry {
                objectName: "websiteEntry"
                text: qsTr("Go to Vaxon website")
                icon.source: Qt.resolvedUrl("resources/app/Icon_link.png")
                onClicked: Qt.openUrlExternally(WebSite.baseUrl + "/")
            }
            AboutEntry {
                objectName: "contactEntry"
                text: qsTr("Contact us")
                icon.source: Qt.resolvedUrl("resources/app/Icon_contact.png")
                onClicked: Qt.openUrlExternally("mailto:" + WebSite.supportMailbox
                                                + "?subject=Vaxon In-App Support"
                                                + "&body=Add your message here...")
            }
            AboutEntry {
                objectName: "reportBugEntry"
                text: qsTr("Report a bug")
                icon.source: Qt.resolvedUrl("resources/app/Icon_bug.png")
                onClicked: applicationStackView.push(reportIssueFlowPage)
            }
            // A user without an organisation account simply never uses it.
            AboutEntry {
                objectName: "signInEntry"
                text: qsTr("Sign in to your organization")
                icon.source: Qt.resolvedUrl("resources/app/Icon_sign_in.png")
                onClicked: loginController.openLoginDialog()
            }
            AboutEntry {
                objectName: "termsEntry"
                text: qsTr("Terms of service")
                icon.source: Qt.resolvedUrl("resources/app/Icon_terms_of_service.png")
                onClicked: Qt.openUrlExternally(WebSite.baseUrl + "/terms-conditions")
            }
            AboutEntry {
                objectName: "privacyEntry"
                text: qsTr("Privacy policy")
                icon.source: Qt.resolvedUrl("resources/app/Icon_Privacy_Policy.png")
                // The language is read at the click: a change in the settings
                // applies without re-creating the page.
                onClicked: Qt.openUrlExternally(WebSite.baseUrl + (settings.currentLanguage === "fr_CA"
                                                                   ? "/fr-ca/politique-de-confidentialite"
                                                                   : "/privacy-policy/app"))
            }

            Style.XSBodyMed {
                objectName: "versionLine"
                text: qsTr("Version %1").arg(settings.version)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Style.VaxonStyleDefs.neutralWhiteT85
                Layout.fillWidth: true
                Layout.topMargin: 48
            }
        }
    }

    // A full-width row of the entry list.
    component AboutEntry: SettingsButton {
        Layout.fillWidth: true
    }
}
