/*
 * Schedules and runs a check of whether the paired ring's registration key matches the stored one.
 * Each trigger (pairing, sign-in, a firmware revision change, the UI becoming active again)
 * restarts one single-shot timer, so a burst of triggers leads to a single check a second after
 * the last one. The check goes ahead only when the stored build hash and version match this build.
 * It then compares the keys and logs the result.
 */
#include "controllers/registrationcontroller.h"

#include "app.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "semanticversion.h"
#include "sourcerevision.h"
#include "webservice/dashboardpropertyproviderinterface.h"

namespace {
const QString HashKey = QStringLiteral("software.hash");
const QString VersionKey = QStringLiteral("software.version");
const QString RingKey = QStringLiteral("software.ringreg");
} // namespace

RegistrationController::RegistrationController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::Registration, status, ring, app, brain)
    , m_store(PersistentAppStateStorage::instance())
    , m_accountStore(app.accountStore())
{
    m_checkTimer.setObjectName(QStringLiteral("CheckRegistrationTimer"));
    // Single-shot: each start runs one check, and a start while the timer is pending restarts the
    // countdown.
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_checkTimer, &QTimer::timeout, this, &RegistrationController::recheckRegistration);
}

RegistrationController::~RegistrationController() = default;

// Connects the triggers and schedules the first check one second later.
void RegistrationController::onControllerInit()
{
    connect(&m_app, &App::pairStateChanged, this, &RegistrationController::pairingStateChanged);
    connect(m_accountStore.get(), &DashboardPropertyProviderInterface::notifyCredentialsChanged, this,
            &RegistrationController::credentialsChanged);
    connect(&m_ring, &vaxon::Ring::firmwareRevisionChanged, this, &RegistrationController::ringPropertiesUpdated);
    connect(&m_app, &App::applicationStateChanged, this, &RegistrationController::applicationStateChanged);
    m_checkTimer.start(CheckDelayMs);
}

QByteArray RegistrationController::ringRegistrationKey() const
{
    // For example, a bond address name "R1" with firmware revision "2.0" gives "R1.2.0".
    return m_ring.bondAddress().name().toUtf8() + '.' + m_ring.firmwareRevision();
}

void RegistrationController::recheckRegistration()
{
    if (m_registrationInProgress)
        return;
    // Stopping the timer means a direct call also cancels a pending timed check.
    m_checkTimer.stop();
    const QByteArray hash = m_store->querySettings(HashKey);
    const QByteArray version = m_store->querySettings(VersionKey);
    // A stored hash or version that differs from this build's returns without checking the ring.
    if (hash != QByteArray(vaxon::SourceRevision) || version != applicationVersion().toUtf8())
        return;
    checkRingRegistration();
}

void RegistrationController::checkRingRegistration()
{
    if (!m_app.isPaired()) {
        SPDLOG_INFO("Application not paired. Nothing left to do");
        finish();
        return;
    }
    SPDLOG_INFO("Application is paired. Check if we need to update ring");
    const QByteArray stored = m_store->querySettings(RingKey);
    const QByteArray key = ringRegistrationKey();
    // Equal keys mean the registration is current and finish runs; a different or missing stored
    // key only logs that an update is required.
    if (stored == key) {
        SPDLOG_INFO("Stored ring {} matches updated ring {}", stored, key);
        finish();
        return;
    }
    SPDLOG_INFO("Update ring pairing on server is required");
}

void RegistrationController::finish()
{
    // Does nothing when no registration is marked in progress, so the signals fire at most once
    // for each registration.
    if (!m_registrationInProgress)
        return;
    m_registrationInProgress = false;
    emit registrationInProgressChanged();
    emit registrationFinished();
}

void RegistrationController::pairingStateChanged(App::PairState)
{
    if (m_app.isPaired()) {
        SPDLOG_INFO("App is pared now. Send ring registration");
        m_checkTimer.start(CheckDelayMs);
    } else {
        // With the stored key removed on unpairing, the first check after pairing again finds no
        // match.
        m_store->removeKey(RingKey);
    }
}

void RegistrationController::credentialsChanged()
{
    if (!m_accountStore->userIsLoggedIn())
        return;
    SPDLOG_INFO("User has been logged in. Recheck update");
    m_checkTimer.start(CheckDelayMs);
}

void RegistrationController::ringPropertiesUpdated()
{
    SPDLOG_INFO("Ring properties updated");
    if (!m_app.isPaired()) {
        SPDLOG_INFO("We're not paired. Ignore");
        return;
    }
    if (m_registrationInProgress) {
        SPDLOG_INFO("Registration is in progress");
        return;
    }
    SPDLOG_INFO("Defer ring registration update");
    m_checkTimer.start(CheckDelayMs);
}

void RegistrationController::applicationStateChanged(Qt::ApplicationState)
{
    const bool active = m_app.isUiActive();
    // m_deactivated makes the recheck run only on a change from inactive to active, not on every
    // state change while active.
    if (m_deactivated && active) {
        SPDLOG_INFO("Recheck registration after app re-activation");
        m_deactivated = false;
        m_checkTimer.start(CheckDelayMs);
    } else if (!active) {
        SPDLOG_INFO("Deactivate app in registration");
        m_deactivated = true;
    }
}

void RegistrationController::registrationCancelled()
{
    // Only logs; no state changes here.
    SPDLOG_INFO("Registration cancelled");
}
