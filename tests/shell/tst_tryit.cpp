// The try-it mode end to end: the app's real objects on the try-it world's
// virtual devices, acted on through the "Virtual devices" window as a person
// would.

#include "appcore.h"
#include "appmain.h"
#include "controllers/ringdiscoverymodel.h"
#include "controllers/ringpaircontroller.h"
#include "devices/virtualdevice.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "ring.h"
#include "ringconnector.h"
#include "shelltestmain.h"
#include "tryit/tryitworld.h"
#include "tryit/virtualdeviceswindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QScopeGuard>

namespace {

// The discovery list's row of a device, or -1.
int rowOf(const RingDiscoveryModel &model, const QString &selectableId)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), RingDiscoveryModel::RingSelectableIdRole).toString() == selectableId)
            return row;
    }
    return -1;
}

} // namespace

class TestTryIt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        LoggerInitializer::addSink(m_capture);
    }

    // A tap on the ring in the "Virtual devices" window changes what the
    // ring advertises; the app's pairing search sees the change.
    void tapOnTheVirtualRingReachesTheApp()
    {
        vaxon::sim::TryItWorld world;
        QVERIFY(world.window());
        auto *ringBox = world.window()->findChild<QGroupBox *>(world.ring()->name());
        QVERIFY(ringBox);
        auto *tap = ringBox->findChild<QPushButton *>(QStringLiteral("tap"));
        QVERIFY(tap);
        auto *finger = ringBox->findChild<QCheckBox *>(QStringLiteral("finger"));
        QVERIFY(finger);
        const QString ringId = world.ring()->bluetoothAddress().toString();

        bool checked = false;
        AppMainOptions options;
        options.beforeEventLoop = [&](QQmlApplicationEngine &, AppCore &core) {
            const auto exit = qScopeGuard(
                [] { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); });
            RingPairController &pairing = core.ringPairController();
            pairing.beginFlow();
            pairing.setSelectedXj(3);
            pairing.ringXjSelected();
            pairing.pairNewRingIntroNext();
            pairing.newRingSetup();
            pairing.findingYourPinNext();
            pairing.placeRingOnChargerNext();
            pairing.connectForPairing();
            RingDiscoveryModel *model = pairing.pairingConnector()->discoveryModel();
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(rowOf(*model, ringId) >= 0, 15000);
            const auto stateText = [&] {
                const int row = rowOf(*model, ringId);
                return row < 0 ? QString()
                               : model->data(model->index(row), RingDiscoveryModel::RingStateRole).toString();
            };
            const QString before = stateText();
            const auto typeBefore = world.ring()->advertisedType();

            // A finger on the sensor and a tap: the ring announces the touch
            // in its advertisement, and the app's list shows the new state.
            finger->setChecked(true);
            tap->click();
            QVERIFY(world.ring()->advertisedType() != typeBefore);
            QTRY_VERIFY_WITH_TIMEOUT(stateText() != before, 15000);
            QVERIFY(logged("Virtual devices: tap on " + world.ring()->name().toStdString()));
            checked = true;
        };
        QCOMPARE(app_main(options), 0);
        QVERIFY(checked);
    }

private:
    bool logged(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
};

VAXON_SHELL_TEST_MAIN(TestTryIt)
#include "tst_tryit.moc"
