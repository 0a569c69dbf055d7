#pragma once

#include "app.h"
#include "controller.h"

#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DashboardPropertyProviderInterface;
class PersistentAppStateInterface;

// Decides whether the paired ring's registration with the maker's service is
// up to date: the key "<bond address name>.<firmware revision>" is compared
// with the one stored under "software.ringreg", 1 s after the last of the
// triggers (pairing, sign-in, a new firmware revision, the UI active again).
// The outcome is only logged; a registration marked in progress is finished.
class RegistrationController : public Controller, public std::enable_shared_from_this<RegistrationController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool registrationInProgress READ registrationInProgress NOTIFY registrationInProgressChanged)
public:
    static constexpr int CheckDelayMs = 1000;

    RegistrationController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~RegistrationController() override;

    void onControllerInit();
    void checkRingRegistration();

    bool registrationInProgress() const { return m_registrationInProgress; }
    // The ring key of the controller's ring.
    QByteArray ringRegistrationKey() const;
    QTimer &checkTimer() { return m_checkTimer; }

public slots:
    void recheckRegistration();
    void registrationCancelled();
    void credentialsChanged();
    void pairingStateChanged(App::PairState state);

signals:
    void registrationInProgressChanged();
    void registrationError(QString reason, QString detail);
    void registrationFinished();

private slots:
    void ringPropertiesUpdated();
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void finish();

    bool m_registrationInProgress = false;
    std::shared_ptr<PersistentAppStateInterface> m_store;
    std::shared_ptr<DashboardPropertyProviderInterface> m_accountStore;
    QTimer m_checkTimer;
    bool m_deactivated = false;
};
