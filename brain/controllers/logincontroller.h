#pragma once

#include "controller.h"
#include "webservice/loginwebservice.h"

#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DashboardPropertyProviderInterface;

// Drives the organisation sign-in dialog and keeps the sign-in alive: the
// "AuthVaxonRefresh" timer signs in again with the stored login data when the
// access credential expires. A refresh that the service refuses opens the
// dialog for the user to sign in again; one that fails otherwise is tried
// again after a while.
class LoginController : public Controller, public std::enable_shared_from_this<LoginController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool userLoggedIn READ userLoggedIn NOTIFY userLoggedInChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString orgName READ orgName WRITE setOrgName NOTIFY orgNameChanged)
    Q_PROPERTY(FlowState flowState READ flowState WRITE setFlowState NOTIFY flowStateChanged)
public:
    enum FlowState { Nothing = 0, DisplayingDialog = 1, LookingUpOrg = 2, LoggingIn = 3 };
    Q_ENUM(FlowState)

    // Longest single wait of the refresh timer (2^29 - 1 ms); a later expiry re-arms.
    static constexpr qint64 MaxRefreshWaitMs = 536870911;
    // Wait before another try after a refresh that failed without a refusal.
    static constexpr int RefreshRetryMs = 5 * 60 * 1000;

    LoginController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~LoginController() override;

    void onControllerInit();
    void recalculateVaxonExpirationTimer();

    bool userLoggedIn() const { return m_userLoggedIn; }
    QString userName() const { return m_userName; }
    void setUserName(const QString &userName);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString orgName() const { return m_orgName; }
    void setOrgName(const QString &orgName);
    FlowState flowState() const { return m_flowState; }
    void setFlowState(FlowState state);

    QTimer &refreshTimer() { return m_refreshTimer; }
    LoginWebService *webService() const { return m_webService.get(); }

public slots:
    void cancelLogin();
    void proceedLogin();
    void openLoginDialog();
    void logoutUser();
    void issueVaxonRefresh();
    void credentialsChanged();
    void vaxonTimeoutExpired();

signals:
    void requestLoginPopup();
    void dimissLoginPopup();
    void userLoggedInChanged();
    void userNameChanged();
    void passwordChanged();
    void orgNameChanged();
    void flowStateChanged();

private:
    std::shared_ptr<DashboardPropertyProviderInterface> m_provider;
    std::unique_ptr<LoginWebService> m_webService;
    QTimer m_refreshTimer;
    bool m_userLoggedIn = false;
    bool m_forceRefresh = false;
    QString m_userName;
    QString m_password;
    QString m_orgName;
    FlowState m_flowState = Nothing;
};
