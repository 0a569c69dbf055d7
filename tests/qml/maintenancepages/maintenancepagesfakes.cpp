// Root-context objects of the maintenance pages' test areas (not the
// end-to-end area, which runs the real core): the real Settings and dialog
// manager, and QML stand-ins for the update controller, the pairing controller,
// the application object and the primary device. The controller stand-in is a
// scripted one: tests set its states and read what it was asked.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "dialogmanager.h"
#include "qmltestsetup.h"
#include "../shared/pagetranslations.h"
#include "settings.h"

namespace {

// The root's property names are looked up by string when they are published, so renaming one here
// also breaks that lookup. Each record call assigns a new array through concat, so the calls
// property's change signal fires; an in-place push would not fire it. Arguments are normalised:
// startSecureElementUpdate() with no argument records "startSecureElementUpdate false" through !!,
// and selectRingForUpdate keeps only the name. onlyRankedWrites grows only on real changes, so
// setting onlyRanked to false and then back to true gives [false, true].
const char *const FakeRootObjects = R"(
import QtQuick
QtObject {
    // The channel lists: no rows unless a test adds some.
    component ChannelModelStandIn: ListModel {
        property bool refreshingModel: false
        property bool onlyRanked: true
        property int selectedChannelIndex: -1
        property int refreshCalls: 0
        property var onlyRankedWrites: []
        onOnlyRankedChanged: onlyRankedWrites = onlyRankedWrites.concat([onlyRanked])
        function refreshChannels() { refreshCalls += 1 }
    }
    property QtObject bundleUpdateController: QtObject {
        property int flowState: 0
        property int secureElementFlowState: 0
        property bool secureElementRecoveryMode: false
        property bool bundleUpdateSelected: true
        property bool bootloaderUpdateSelected: true
        property bool firmwareUpdateSelected: true
        property bool secureElementUpdateSelected: true
        property bool bootloaderUpdatePending: false
        property bool firmwareUpdatePending: false
        property bool secureElementUpdatePending: false
        property string updateVersion: ""
        property string secureElementTargetVersion: ""
        property real secureElementProgress: 0
        property string updaterHint: ""
        property var lastError: ({ errorCode: 0, text: "" })
        property bool skipSafetyChecks: false
        property bool mfgUpdate: false
        property bool mfgImageAvailable: false
        property bool channelRefreshPending: false
        property QtObject updaterComponent: QtObject {
            property real updateProgress: 0
            property int updateState: 0
        }
        property QtObject metaLoader: QtObject { property bool useDevKeys: false }
        property QtObject firmwareChannels: ChannelModelStandIn {}
        property QtObject bundleChannels: ChannelModelStandIn {}
        property QtObject bootloaderChannels: ChannelModelStandIn {}
        property QtObject secureElementChannels: ChannelModelStandIn {}
        property QtObject ringConnector: QtObject { property var discoveryModel: null }
        property QtObject bundleDeviceInfo: QtObject {
            property bool loading: false
            property bool hasSnapshot: false
            property bool fromGetInfo: false
            property string statusText: ""
            property string sourceLabel: ""
            property string firmwareVersion: ""
            property string bootloaderVersion: ""
            property string fidoAppletVersion: ""
            property string pivAppletVersion: ""
        }
        property var calls: []
        signal bootloaderUpdateComplete()
        function record(call) { calls = calls.concat([call]) }
        function clearCalls() { calls = [] }
        function enterFirmwareUpdateCheck() { record("enterFirmwareUpdateCheck") }
        function finishFirmwareUpdateCheck() { record("finishFirmwareUpdateCheck") }
        function startUpdateClick() { record("startUpdateClick") }
        function startSecureElementUpdate(autoStart) { record("startSecureElementUpdate " + !!autoStart) }
        function startSecureElementUpdateClick(allow) { record("startSecureElementUpdateClick " + !!allow) }
        function selectRingForUpdate(name, info) { record("selectRingForUpdate " + name) }
        function refreshPreferences() { record("refreshPreferences") }
        function exitPreferences() { record("exitPreferences") }
        function requestBundleDeviceInfo() { record("requestBundleDeviceInfo") }
    }
    property QtObject ringPairController: QtObject {
        property int flowState: 0
        property int selectedXj: 0
    }
    property QtObject activeDevice: QtObject {
        property string serialNumber: ""
        property int xjVersion: 0
    }
    property QtObject app: QtObject {
        property bool isPaired: true
        property QtObject deviceManager: QtObject { property QtObject activeDevice: null }
    }
    property QtObject ring: QtObject { property string serialNumber: "" }
}
)";

// Lets a test change a root-context value the pages read once (EXTERNAL_RELEASE).
class RootContextControl : public QObject
{
    Q_OBJECT

public:
    // Keeps the context without owning it. The only caller passes the engine's root context and
    // makes the engine the parent, so the context and this object are destroyed together.
    RootContextControl(QQmlContext *context, QObject *parent) : QObject(parent), m_context(context) {}
    // Any name is accepted, whether it exists or is new. Replacing an existing context property
    // makes bindings that read it re-evaluate, while values a page has already copied stay as they
    // were.
    Q_INVOKABLE void set(const QString &name, const QVariant &value) { m_context->setContextProperty(name, value); }

private:
    QQmlContext *m_context;
};

// Acts only when the command line has "/maintenancepages" but not "/maintenancepages-e2e". The
// second test is needed because "/maintenancepages-e2e" itself contains "/maintenancepages";
// without it the end-to-end area would get these objects published over its real world.
void setUpMaintenancePagesFakes(QQmlEngine *engine)
{
    // All arguments are joined with spaces, so a single substring search covers every one of them.
    const QString arguments = QCoreApplication::arguments().join(QLatin1Char(' '));
    if (!arguments.contains(QLatin1String("/maintenancepages")) || arguments.contains(QLatin1String("/maintenancepages-e2e")))
        return;
    QQmlContext *context = engine->rootContext();
    QQmlComponent component(engine);
    component.setData(FakeRootObjects,
                      QUrl(QStringLiteral("qrc:/maintenancepagesfakes/FakeRootObjects.qml")));
    // Without a parent the created root belongs to the caller. On a QML error create() returns
    // null, and the assertion then prints the component's error text.
    QObject *fakes = component.create();
    Q_ASSERT_X(fakes, "maintenance pages fakes", qPrintable(component.errorString()));
    // Makes the engine the owner, so the whole tree is deleted with the engine.
    fakes->setParent(engine);
    // Each named child is published at the top level under its own name, so pages see
    // bundleUpdateController rather than fakes.bundleUpdateController. A name that is missing from
    // the document would publish null.
    for (const char *name : {"bundleUpdateController", "ringPairController", "app", "ring"})
        context->setContextProperty(QString::fromLatin1(name), fakes->property(name).value<QObject *>());
    // The root is published as well, so tests reach the channel models, the calls lists and the
    // counters through one name.
    context->setContextProperty(QStringLiteral("fakes"), fakes);
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    // These pages start with EXTERNAL_RELEASE true, unlike the main window area; a test can change
    // it through rootContext.set.
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
    // Both the control and the translations have the engine as parent, so they live exactly as
    // long as the engine.
    context->setContextProperty(QStringLiteral("rootContext"), new RootContextControl(context, engine));
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpMaintenancePagesFakes);

#include "maintenancepagesfakes.moc"
