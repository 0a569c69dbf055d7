import QtQuick
import QtQuick.Layouts
import QtWebEngine
import VaxonStyle as TS
import VaxonControls as TC
import brain as Brain

// The maker's support web page in an embedded web view, with a close button.
// The view may not read local files: file addresses are refused, whether typed
// into a link of the page or reached by a redirect.
TS.Page {
    id: page
    objectName: "jiraWidget"

    signal back()

    function goBack() { back() }

    readonly property string supportAddress: settings.makerWebSite + "/support"
    // The view, once made (only where the program started the web engine).
    readonly property var webView: webPageLoader.item

    header: TS.ToolBar {
        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true; Layout.minimumHeight: 24 }
            TC.CloseButtonComponent {
                objectName: "closeWebPageButton"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Layout.fillHeight: true
                onClicked: page.back()
            }
        }
    }

    Item {
        anchors.fill: parent

        TC.BusyIndicator {
            objectName: "webPageBusyIndicator"
            anchors.centerIn: parent
            visible: page.webView !== null && page.webView.loading
        }

        Loader {
            id: webPageLoader
            anchors.fill: parent
            active: Brain.WebSite.embeddedPagesAvailable
            sourceComponent: webPageComponent
        }
    }

    Component {
        id: webPageComponent
        WebEngineView {
            id: webPage
            objectName: "webPage"
            settings.localStorageEnabled: true
            settings.localContentCanAccessFileUrls: false
            // The page's own background until the first paint.
            backgroundColor: "transparent"
            onNavigationRequested: request => {
                if (request.url.toString().toLowerCase().startsWith("file:")) {
                    console.warn("Refused a file address in the support page")
                    request.action = WebEngineNavigationRequest.IgnoreRequest
                }
            }
            Component.onCompleted: url = page.supportAddress
        }
    }

    Component.onCompleted: {
        if (!Brain.WebSite.embeddedPagesAvailable)
            console.warn("The web engine was not started; the support page cannot be shown")
    }
}
