import QtQuick
import QtQuick.Window
import QtTest
import QtWebEngine

// The support web page for real: the web engine loads the local web
// services' support page, follows a link to the second page, refuses file
// addresses, and the busy indicator follows each load.
TestCase {
    id: testCase
    name: "SupportWebPage"
    when: windowShown
    width: 393
    height: 700

    Window {
        id: host
        width: 393
        height: 700
        visible: true
        color: "#13121a"
    }

    property var page: null
    // Each load event of the view: its status and whether the indicator showed.
    property var loads: []

    function openPage() {
        const component = Qt.createComponent("qrc:/qt/qml/VaxonTutorials/JiraWidget.qml")
        compare(component.status, Component.Ready, component.errorString())
        page = component.createObject(host.contentItem, { width: host.width, height: host.height })
        verify(page)
        const indicator = findChild(page, "webPageBusyIndicator")
        loads = []
        page.webView.loadingChanged.connect(info => {
            const entry = { status: info.status, indicator: indicator.visible, url: info.url.toString() }
            loads = loads.concat([entry])
        })
        return page
    }

    function finishedLoads() {
        return loads.filter(l => l.status === WebEngineView.LoadSucceededStatus
                                 || l.status === WebEngineView.LoadFailedStatus
                                 || l.status === WebEngineView.LoadStoppedStatus)
    }

    function cleanup() {
        if (page) {
            page.destroy()
            page = null
        }
        webWorld.useLocalServices()
    }

    // Waits until `count` loads have ended.
    function settled(view, count) {
        tryVerify(() => finishedLoads().length >= count && !view.loading, 20000,
                  "load ended: " + JSON.stringify(loads))
    }

    function title(view) {
        return view.title
    }

    function snap(name) {
        if (screenshotDir === "")
            return
        // The engine paints its frame some time after the load has ended.
        wait(2000)
        host.contentItem.grabToImage(result => result.saveToFile(screenshotDir + "/supportweb-" + name + ".png"))
        wait(500)
    }

    function test_loadsTheSupportPageAndFollowsALink() {
        const served = webWorld.requestsTo("/support")
        const view = openPage().webView
        compare(view.url.toString(), webWorld.servicesUrl + "/support")
        verify(view.settings.localStorageEnabled)
        verify(!view.settings.localContentCanAccessFileUrls)
        settled(view, 1)
        compare(loads[0].status, WebEngineView.LoadStartedStatus)
        verify(loads[0].indicator, "indicator shown while loading")
        compare(finishedLoads()[0].status, WebEngineView.LoadSucceededStatus)
        verify(!finishedLoads()[0].indicator)
        verify(!findChild(page, "webPageBusyIndicator").visible)
        compare(title(view), "Vaxon Support")
        compare(webWorld.requestsTo("/support"), served + 1)
        snap("support")

        view.runJavaScript("document.getElementById('contact').click()")
        settled(view, 2)
        tryVerify(() => view.url.toString().endsWith("/support/contact"), 20000, "second page: " + view.url)
        tryCompare(view, "title", "Contact Vaxon Support")
        const second = loads.filter(l => l.url.endsWith("/support/contact"))
        compare(second[0].status, WebEngineView.LoadStartedStatus)
        verify(second[0].indicator, "indicator during the second load")
        verify(!second[second.length - 1].indicator)
        snap("contact")

        // The site may keep values in its local storage.
        let stored = null
        view.runJavaScript("localStorage.getItem('visited')", value => { stored = value })
        tryVerify(() => stored !== null, 10000)
        compare(stored, "/support/contact")
    }

    // The engine itself refuses a file link in a page of the web: only a
    // page of local origin (here one given as text with a local base
    // address) follows one unless the view refuses it.
    function test_fileAddressesAreRefused_data() {
        return [
            { tag: "set as the address", stays: "http://127.0.0.1:", title: "Vaxon Support",
              how: view => { view.url = "file:///etc/hostname" } },
            { tag: "a link in a page of local origin", stays: "file:///etc/", title: "Local page",
              how: view => {
                  view.loadHtml("<html><head><title>Local page</title></head><body>"
                                + "<a id='hostname' href='file:///etc/hostname'>hostname</a></body></html>",
                                "file:///etc/")
                  tryVerify(() => view.title === "Local page" && !view.loading, 20000, "local page: " + view.url)
                  view.runJavaScript("document.getElementById('hostname').click()")
              } },
        ]
    }

    function test_fileAddressesAreRefused(data) {
        const view = openPage().webView
        settled(view, 1)
        tryCompare(view, "title", "Vaxon Support")
        // The view's own handler runs first: by the time this one sees the
        // request, the view has decided.
        let fileRequests = []
        view.navigationRequested.connect(request => {
            if (request.url.toString().startsWith("file:///etc/hostname"))
                fileRequests = fileRequests.concat([request.action])
        })
        data.how(view)
        tryVerify(() => fileRequests.length > 0, 20000, "the view was asked for the file")
        compare(fileRequests[0], WebEngineNavigationRequest.IgnoreRequest)
        // The refused load ends stopped (a followed one ends otherwise), and
        // the view's address goes back to the page it was on.
        const fileLoads = () => finishedLoads().filter(l => l.url === "file:///etc/hostname")
        tryVerify(() => fileLoads().length > 0, 20000, "the file load ended: " + JSON.stringify(loads))
        compare(fileLoads()[0].status, WebEngineView.LoadStoppedStatus)
        tryVerify(() => !view.loading && view.url.toString().startsWith(data.stays)
                        && !view.url.toString().endsWith("hostname"), 20000, "back on the page: " + view.url)
        compare(title(view), data.title)
        verify(!findChild(page, "webPageBusyIndicator").visible)
    }

    function test_closedPortEndsTheLoad() {
        const closed = webWorld.useClosedPort()
        const view = openPage().webView
        compare(view.url.toString(), closed + "/support")
        settled(view, 1)
        verify(loads[0].indicator, "indicator shown while trying")
        compare(finishedLoads()[0].status, WebEngineView.LoadFailedStatus)
        verify(!findChild(page, "webPageBusyIndicator").visible)
        // The page stays, and its close button still works.
        const back = signalSpy.createObject(testCase, { target: page, signalName: "back" })
        mouseClick(findChild(page, "closeWebPageButton"))
        compare(back.count, 1)
        page.goBack()
        compare(back.count, 2)
    }

    property Component signalSpy: SignalSpy {}
}
