#pragma once

// The object through which the passkey page lists and deletes the passkeys on
// the ring. It owns the list model, shows progress counters and the back
// end's state, checks administrator rights, and forwards every device
// operation to the WinRT back end, created on first use. Back-end failures
// arrive as texts: the last one is kept as errorMessage, and two families of
// them become signals for the page's dialogs.

#include "credentialinfo.h"
#include "models/credentiallistmodel.h"

#include <QObject>

#include <memory>

class App;
class CredentialEnumerator;
class CredentialManagerWinRT;
class Scanner;
namespace vaxon {
class Ring;
}

class CredentialManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool admin READ admin NOTIFY adminChanged)
    Q_PROPERTY(int totalRPCount READ totalRPCount NOTIFY totalRPCountChanged)
    Q_PROPERTY(int currentRPIndex READ currentRPIndex NOTIFY currentRPIndexChanged)
    Q_PROPERTY(int totalRPCredCount READ totalRPCredCount NOTIFY totalRPCredCountChanged)
    Q_PROPERTY(int currentRPCredIndex READ currentRPCredIndex NOTIFY currentRPCredIndexChanged)
    Q_PROPERTY(int discoveredRPCount READ discoveredRPCount NOTIFY discoveredRPCountChanged)
    Q_PROPERTY(CredentialListModel *model READ model CONSTANT)
    Q_PROPERTY(CredentialManagement::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
public:
    // The scanner serves the FIDO-over-BLE enumerator that the manager keeps
    // beside its WinRT back end.
    CredentialManager(vaxon::Ring *ring, App *app, Scanner *scanner, QObject *parent = nullptr);
    ~CredentialManager() override;

    bool busy() const { return m_busy; }
    bool hasError() const { return !m_errorMessage.isEmpty(); }
    bool admin() const { return m_admin; }
    int totalRPCount() const { return m_totalRPCount; }
    int currentRPIndex() const { return m_currentRPIndex; }
    int totalRPCredCount() const { return m_totalRPCredCount; }
    int currentRPCredIndex() const { return m_currentRPCredIndex; }
    int discoveredRPCount() const { return m_discoveredRPCount; }
    CredentialListModel *model() const { return m_model; }
    State state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }

    // The back end, once created (tests observe it).
    CredentialManagerWinRT *backEnd() const { return m_winrt; }
    CredentialEnumerator *enumerator() const { return m_enumerator.get(); }

    Q_INVOKABLE void enumerateCredentials();
    Q_INVOKABLE void deleteCredential(int index);
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void checkPermissions();
    Q_INVOKABLE void requestAdminPermissions();
    Q_INVOKABLE void clearIdentityStore();

signals:
    void busyChanged();
    void hasErrorChanged();
    void adminChanged();
    void totalRPCountChanged();
    void currentRPIndexChanged();
    void totalRPCredCountChanged();
    void currentRPCredIndexChanged();
    void discoveredRPCountChanged();
    void stateChanged();
    void errorMessageChanged();
    void credentialsEnumerated();
    void credentialDeleted();
    void operationFailed(QString error);
    void shorePowerRequired();
    void seVersionRequired();

private slots:
    void onEnumerationComplete(QList<CredentialInfo> credentials);
    void onEnumerationFailed(QString error);
    void onDeletionComplete(QString credentialId);
    void onDeletionFailed(QString error);
    void onStateUpdated(State state);
    void onTotalRPCountUpdated(int count);
    void onCurrentRPIndexUpdated(bool increment);
    void onTotalRPCredCountUpdated(int count);
    void onCurrentRPCredIndexUpdated(bool increment);
    void onRPDiscoveredUpdated(bool increment);

private:
    void setErrorMessage(const QString &text);
    void setBusy(bool busy);
    void ensureBackEnd();

    vaxon::Ring *m_ring;
    App *m_app;
    CredentialListModel *m_model;
    State m_state = State::Idle;
    QString m_errorMessage;
    bool m_busy = false;
    bool m_admin = false;
    int m_totalRPCount = -1;
    int m_discoveredRPCount = -1;
    int m_currentRPIndex = -1;
    int m_totalRPCredCount = -1;
    int m_currentRPCredIndex = -1;
    std::shared_ptr<CredentialEnumerator> m_enumerator;
    CredentialManagerWinRT *m_winrt = nullptr;
};
