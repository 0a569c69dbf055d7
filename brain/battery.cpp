/*
 * Tracks one ring's battery and link state from its advertisements and its connection flag. Each
 * advertisement replaces the stored one, and every computed property reads it fresh against the
 * clock. A single-shot timer, armed according to the advertisement's type, re-announces those
 * properties and drops the type to None once the ring counts as gone. A second single-shot timer
 * merges change requests into one syncState signal a second later. Version numbers carried in the
 * advertisement are formatted and handed to the parent Ring.
 */
#include "battery.h"

#include "logging.h"
#include "ring.h"

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace vaxon {

namespace {

// Seconds within which an advertisement of the type counts as current.
qint64 connectedWindowSeconds(Advertisement::Type type)
{
    // Shore advertisements go stale after 5 s, and every other type after 30 s.
    switch (type) {
    case Advertisement::Type::RegisteredShore:
    case Advertisement::Type::UnregisteredShore:
        return 5;
    default:
        return 30;
    }
}

QString firmwareVersionText(int number)
{
    // Numbers from 1000 up are padded to six digits and split into pairs, so 10203 gives "010203"
    // and then "1.2.3". Smaller numbers are split digit by digit, so 345 gives "3.4.5".
    if (number >= 1000) {
        const QString digits = QString::number(number).rightJustified(6, QLatin1Char('0'));
        return QStringLiteral("%1.%2.%3")
            .arg(digits.left(2).toInt())
            .arg(digits.mid(2, 2).toInt())
            .arg(digits.right(2).toInt());
    }
    return QStringLiteral("%1.%2.%3").arg(number / 100).arg((number % 100) / 10).arg(number % 10);
}

} // namespace

const QString Battery::LastChargingUpdateTimerName = QStringLiteral("Battery::LastChargingUpdate");
const QString Battery::BatterySyncTimerName = QStringLiteral("Battery::BatterySyncTimer");

Battery::Battery(QObject *parent)
    : QObject(parent)
    , m_lastSyncRequest(QDateTime::currentDateTimeUtc())
{
    m_lastChargingUpdateTimer.setSingleShot(true);
    m_lastChargingUpdateTimer.setTimerType(Qt::CoarseTimer);
    m_lastChargingUpdateTimer.setObjectName(LastChargingUpdateTimerName);
    m_lastChargingUpdateTimer.setParent(this);
    connect(&m_lastChargingUpdateTimer, &QTimer::timeout, this, &Battery::onLastChargingUpdate);

    m_batterySyncTimer.setSingleShot(true);
    m_batterySyncTimer.setInterval(1000);
    m_batterySyncTimer.setObjectName(BatterySyncTimerName);
    m_batterySyncTimer.setParent(this);
    connect(&m_batterySyncTimer, &QTimer::timeout, this, &Battery::syncState);

    connect(this, &Battery::connectionActiveChanged, this, &Battery::onConnectionActiveChanged);
}

qint64 Battery::age() const
{
    const QDateTime &stamp = m_lastAdvertisement.timestamp();
    if (!stamp.isValid())
        return 0;
    // Whole seconds, rounded down: a time stamp even slightly in the future
    // gives a negative age.
    const qint64 ms = stamp.msecsTo(QDateTime::currentDateTimeUtc());
    // Rounds toward minus infinity. For example, 2500 ms gives 2 and -1500 ms gives
    // -((1500+999)/1000) = -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int Battery::computeLevel() const
{
    return m_lastAdvertisement.batteryLevel();
}

QString Battery::computeLastSync() const
{
    const QDateTime &stamp = m_lastAdvertisement.timestamp();
    if (!stamp.isValid())
        return tr("Unknown");
    const QDateTime local = stamp.toLocalTime();
    // The C locale keeps the "h:mm AP, MMM d, yyyy" text in English whatever the user's locale is.
    const QLocale c = QLocale::c();
    return QStringLiteral("%1, %2")
        .arg(c.toString(local.time(), QStringLiteral("h:mm AP")), c.toString(local.date(), QStringLiteral("MMM d, yyyy")));
}

bool Battery::computeConnected() const
{
    // An active connection counts as connected whatever the advertisement says.
    if (m_connectionActive)
        return true;
    const Advertisement::Type type = m_lastAdvertisement.type();
    if (type == Advertisement::Type::None)
        return false;
    const qint64 seconds = age();
    // A future time stamp gives a negative age, so it is not connected. A shore advertisement 4 s
    // old is connected, and one 5 s old is not.
    return seconds >= 0 && seconds < connectedWindowSeconds(type);
}

bool Battery::computeExpired() const
{
    // A time stamp in the future wraps to a huge age and counts as expired.
    return quint64(age()) > 1799;
}

QString Battery::computeCurrentState() const
{
    // Expiry, at more than 1799 s, is checked first, so a stale advertisement reads "INVALID" even
    // while the connection is active.
    if (computeExpired()) {
        SPDLOG_INFO("We're expired - {}", m_lastAdvertisement.timestamp());
        return QStringLiteral("INVALID");
    }
    if (m_connectionActive)
        return QStringLiteral("CONNECTED");
    const Advertisement::Type type = m_lastAdvertisement.type();
    if (quint8(type) > quint8(Advertisement::Type::LAST_VALID)) {
        SPDLOG_WARN("Invalid type {}", fmt::formatter<Advertisement>::typeKey(type));
        return QStringLiteral("INVALID");
    }
    if (computeConnected())
        return QStringLiteral("CONNECTED");
    SPDLOG_INFO("Force DISCONNECTED");
    return QStringLiteral("DISCONNECTED");
}

void Battery::advertisementReceived(const Advertisement &advertisement)
{
    const Advertisement::Type type = advertisement.type();
    if (type == Advertisement::Type::RecoveryMode) {
        SPDLOG_WARN("Ignore recovery mode");
        return;
    }
    if (!Advertisement::isValidType(type)) {
        SPDLOG_WARN("Ignore synthetic {}", advertisement);
        return;
    }
    // Only a strictly newer time stamp is taken. An equal one is dropped too.
    if (!(advertisement.timestamp() > m_lastAdvertisement.timestamp())) {
        SPDLOG_WARN("Old advertisement received from {}, but our is {}", advertisement.timestamp(),
                    m_lastAdvertisement.timestamp());
        return;
    }
    const qint64 sinceSyncRequest = m_lastSyncRequest.secsTo(advertisement.timestamp());
    // An advertisement counts as unchanged only if its type and level match and it is stamped 0 to
    // 29 s after the last save request. For example, a save requested at t and the same level at
    // t+10 s gives no new save, but at t+30 s it does.
    const bool unchanged = advertisement.type() == m_lastAdvertisement.type()
        && advertisement.batteryLevel() == m_lastAdvertisement.batteryLevel() && sinceSyncRequest >= 0
        && sinceSyncRequest < 30;
    forceUpdate(advertisement);
    if (!unchanged)
        issueSync();
}

void Battery::forceUpdate(const Advertisement &advertisement)
{
    m_lastAdvertisement = advertisement;
    // These properties are computed from m_lastAdvertisement, which is not itself bindable, so
    // each is notified by hand after the replacement.
    m_connected.notify();
    m_currentState.notify();
    m_lastSync.notify();
    m_level.notify();
    m_expired.notify();
    applyVersionTexts(advertisement);
    updateStateTimer();
}

void Battery::forceSetupUpdate(const Advertisement &advertisement)
{
    forceUpdate(advertisement);
}

void Battery::applyVersionTexts(const Advertisement &advertisement)
{
    QObject *owner = parent();
    // The parent must be exactly a Ring, because its meta object is compared directly, so a
    // subclass of Ring is refused.
    if (!owner || owner->metaObject() != &Ring::staticMetaObject) {
        SPDLOG_WARN("Could not find parent Ring object");
        return;
    }
    // Early firmware sends only type and battery: no version numbers.
    if (advertisement.manufacturerData().size() <= 2)
        return;
    auto *ring = static_cast<Ring *>(owner);
    if (const int b = advertisement.bootloaderVersion(); b >= 0)
        ring->setBootloaderVersion(QStringLiteral("%1.%2.%3").arg(b / 100).arg((b % 100) / 10).arg(b % 10));
    if (const int f = advertisement.firmwareVersion(); f >= 0)
        ring->setFirmwareVersion(firmwareVersionText(f));
    if (const int v = advertisement.fidoVersion(); v >= 0)
        ring->setFidoVersion(QStringLiteral("%1.%2").arg(v / 10).arg(v % 10));
}

void Battery::updateStateTimer()
{
    switch (m_lastAdvertisement.type()) {
    case Advertisement::Type::FirstTimeSetup:
    case Advertisement::Type::Pairing:
        // Setup and pairing get 20 s, shore 5 s and the others 10 s. None stops the timer, so a
        // dropped ring is not polled again.
        m_lastChargingUpdateTimer.start(20000);
        break;
    case Advertisement::Type::RegisteredShore:
    case Advertisement::Type::UnregisteredShore:
        m_lastChargingUpdateTimer.start(5000);
        break;
    case Advertisement::Type::RegisteredAndAuthenticated:
    case Advertisement::Type::RegisteredBattery:
    case Advertisement::Type::UnregisteredBattery:
    case Advertisement::Type::Error:
    case Advertisement::Type::SecureElementUpdate:
    case Advertisement::Type::RecoveryMode:
        m_lastChargingUpdateTimer.start(10000);
        break;
    case Advertisement::Type::None:
        m_lastChargingUpdateTimer.stop();
        break;
    }
}

void Battery::onLastChargingUpdate()
{
    // The notifications make the pages re-read their values against the current clock, since age
    // changes even when no advertisement arrives.
    m_connected.notify();
    m_currentState.notify();
    m_expired.notify();
    if (!computeConnected() || computeExpired()) {
        // The type drops to None while the time stamp stays, so the updateStateTimer call below
        // stops the timer.
        m_lastAdvertisement.setType(Advertisement::Type::None);
        // The pages see the dropped type at once, not at the next event.
        m_connected.notify();
        m_currentState.notify();
    }
    updateStateTimer();
}

void Battery::issueSync()
{
    // While a save is pending, the timer is not restarted. That gives at most one syncState a
    // second, and m_lastSyncRequest keeps the first request's time.
    if (m_batterySyncTimer.isActive())
        return;
    m_lastSyncRequest = QDateTime::currentDateTimeUtc();
    m_batterySyncTimer.start();
}

void Battery::setConnectionActive(bool active)
{
    // The signal fires only on a real change, so onConnectionActiveChanged does not rearm the
    // timer for a repeated value.
    if (m_connectionActive == active)
        return;
    m_connectionActive = active;
    emit connectionActiveChanged();
}

void Battery::onConnectionActiveChanged()
{
    SPDLOG_INFO("Connection active changed to {}, state = {}", m_connectionActive, computeCurrentState());
    m_lastAdvertisement.touch();
    m_currentState.notify();
    // After the link goes up, the state is checked again in 5 s, and after it goes down, in 15 s.
    m_lastChargingUpdateTimer.start(m_connectionActive ? 5000 : 15000);
}

void Battery::unpair()
{
    // No property is notified here, so bound pages keep their old values until the next
    // notification.
    m_lastAdvertisement = Advertisement(Advertisement::Type::None, vaxon::Address(), QByteArray());
    m_lastChargingUpdateTimer.stop();
}

} // namespace vaxon
