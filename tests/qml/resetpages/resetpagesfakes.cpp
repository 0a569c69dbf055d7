// Root-context objects of the maintenance pages' "resetpages" test area only:
// the real Settings and dialog manager, and QML stand-ins with counters for
// the reset controller, the application, the primary device, the pairing
// controller and the Bluetooth state. Tests change the stand-ins' values and
// read what the pages asked of them.
#include <QCoreApplication>
#include <algorithm>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "dialogmanager.h"
#include "qmltestsetup.h"
#include "settings.h"
#include "../shared/pagetranslations.h"
#include "../shared/primaryringcore.h"

namespace {

const char *const FakeRootObjects = R"(
import QtQuick
QtObject {
    property QtObject app: QtObject {
        property bool isPaired: true
        property bool tosAccepted: true
        property QtObject deviceManager: QtObject {
            property QtObject activeDevice: QtObject { property int xjVersion: 0 }
            property var devices: []
            readonly property int deviceCount: devices.length
            function deviceAt(index) { return devices[index] || null }
        }
    }
    property QtObject ring: QtObject { property string serialNumber: "" }
    property QtObject ringPairController: QtObject {
        property int selectedXj: 0
        property int flowState: 0
    }
    property QtObject bluetoothStateManager: QtObject { property int bluetoothState: 4 }
    property QtObject resetController: QtObject {
        property int flowState: 0
        property QtObject connector: QtObject {
            property string connectorHint: ""
            property string extraHint: ""
            property int connectorState: 0
            property ListModel discoveryModel: ListModel {
                readonly property int ringCount: count
                signal firstElementAdded()
            }
        }
        property var calls: []
        function record(name) { calls = calls.concat([name]) }
        function beginResetFlow() { record("beginResetFlow") }
        function endResetFlow() { record("endResetFlow") }
        function connectToSelectedRing(nameId) { record("connectToSelectedRing " + nameId) }
    }
}
)";

// The build flavour as the pages read it, switched by a test.
class ResetPagesControl : public QObject
{
    Q_OBJECT

public:
    ResetPagesControl(QQmlContext *context, QObject *parent) : QObject(parent), m_context(context) {}
    Q_INVOKABLE void setExternalRelease(bool external)
    {
        m_context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), external);
    }

private:
    QQmlContext *m_context;
};

void setUpResetPagesFakes(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (!std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
            return argument.endsWith(QLatin1String("/resetpages")) || argument.endsWith(QLatin1String("/resetpages-gallery"));
        }))
        return;
    // The shipping-mode page makes its own controller when no test hands one in.
    PrimaryRingCore::ensure(engine);

    QQmlContext *context = engine->rootContext();
    QQmlComponent component(engine);
    component.setData(FakeRootObjects, QUrl(QStringLiteral("qrc:/resetpagesfakes/FakeRootObjects.qml")));
    QObject *fakes = component.create();
    Q_ASSERT_X(fakes, "resetpages fakes", qPrintable(component.errorString()));
    fakes->setParent(engine);
    for (const char *name : {"app", "ring", "ringPairController", "bluetoothStateManager", "resetController"})
        context->setContextProperty(QString::fromLatin1(name), fakes->property(name).value<QObject *>());
    context->setContextProperty(QStringLiteral("fakes"), fakes);
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));
    context->setContextProperty(QStringLiteral("resetPagesControl"), new ResetPagesControl(context, engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpResetPagesFakes);

#include "resetpagesfakes.moc"
