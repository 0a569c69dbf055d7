/*
 * Builds a DeviceManager over idle scanner and channel objects and an App, and lets QML tests pair
 * rings, feed a battery advertisement and age a ring's last advertisement. One instance goes into
 * the root context per engine, unless one is already there. Each helper finds its device by row
 * and returns quietly when no device is at that row.
 */
#include "pairedrings.h"

#include "persistentappstatestorage.h"
#include "qmltestsetup.h"
#include "ring.h"
#include "storedjson.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlQuery>
#include <QTimer>

#include <nlohmann/json.hpp>

PairedRings::PairedRings(QObject *parent)
    : QObject(parent)
{
    // A run started as another test's "next start" keeps the store it was
    // started over.
    if (!qEnvironmentVariableIsSet("VAXON_QML_TEST_NEXT_START"))
        QSqlQuery(PersistentAppStateStorage::instance()->database).exec(QStringLiteral("DELETE FROM settings"));
    // Loads whatever the store still holds: nothing after the DELETE above, or the previous run's
    // pairings on a next start.
    m_manager = std::make_unique<DeviceManager>(m_app, m_scanner, m_channel);
    m_manager->initializeFromStorage();
}

PairedRings::~PairedRings() = default;

void PairedRings::clear()
{
    // Always removing row 0 lets the loop end however the rows shift. The deferred deletions then
    // run, so the removed rings are gone before the test continues.
    while (m_manager->deviceCount() > 0)
        m_manager->removeDevice(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PairedRings::pair(const QString &name, const QString &serialNumber)
{
    vaxon::Ring *ring = m_manager->addDevice();
    if (!ring)
        return;
    nlohmann::json record;
    // The ring makes a round trip through its JSON form, so only the name and serial number change
    // and every other field keeps the value addDevice gave it.
    ring->do_to_json(record);
    record["m_name"] = name;
    record["m_serialNumber"] = serialNumber;
    ring->do_from_json(record);
    ring->savePairedState();
    // What the pages learn of the new identity.
    emit ring->serialNumberChanged(ring->serialNumber());
}

void PairedRings::advertiseBattery(int row, int level)
{
    vaxon::Ring *ring = m_manager->deviceAt(row);
    if (!ring)
        return;
    // The level is added as a single byte after a fixed prefix, so only its low byte reaches the
    // battery.
    Advertisement advertisement(Advertisement::Type::RegisteredBattery, vaxon::Address(ring->name(), {}),
                                QByteArray::fromHex("0303") + QByteArray(1, char(level)));
    // The battery asks for its save (and the list for the row) at once
    // rather than a second later.
    ring->battery()->findChild<QTimer *>(vaxon::Battery::BatterySyncTimerName)->setInterval(0);
    ring->battery()->advertisementReceived(advertisement);
}

void PairedRings::goQuiet(int row)
{
    vaxon::Ring *ring = m_manager->deviceAt(row);
    if (!ring)
        return;
    Advertisement last = ring->battery()->lastAdvertisement();
    // The last advertisement is backdated by sixty seconds, and the timer then starts with zero
    // delay, so its check runs on the next event-loop pass and finds the ring stale.
    last.setTimestamp(QDateTime::currentDateTimeUtc().addSecs(-60));
    ring->battery()->setLastAdvertisement(last);
    ring->battery()->findChild<QTimer *>(vaxon::Battery::LastChargingUpdateTimerName)->start(0);
}

namespace {

void providePairedRings(QQmlEngine *engine)
{
    auto *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("pairedRings")).isValid())
        context->setContextProperty(QStringLiteral("pairedRings"), new PairedRings(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(providePairedRings);
