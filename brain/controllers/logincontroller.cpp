/*
 * Runs the sign-in dialog as a small state machine and keeps the sign-in fresh. proceedLogin
 * creates a new LoginWebService, looks up the organisation and then signs in with its UUID; a
 * failure at either step returns the flow to DisplayingDialog with a notice. The provider's
 * notifyCredentialsChanged drives credentialsChanged, which either re-arms the refresh timer or
 * records a logout. When the timer fires, vaxonTimeoutExpired signs in again with the stored
 * login. Each new request replaces m_webService and destroys the previous service.
 */
#include "controllers/logincontroller.h"

#include "app.h"
#include "logging.h"
#include "status.h"
#include "webservice/answerforlog.h"
#include "webservice/dashboardpropertyproviderinterface.h"

#include <QPointer>

LoginController::LoginController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::Login, status, ring, app, brain)
    , m_provider(app.accountStore())
{
    // This is read once here, so onControllerInit knows whether to arm the timer before any
    // credentials change arrives.
    m_userLoggedIn = m_provider && m_provider->userIsLoggedIn();
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::VeryCoarseTimer);
    m_refreshTimer.setObjectName(QStringLiteral("AuthVaxonRefresh"));
    connect(&m_refreshTimer, &QTimer::timeout, this, &LoginController::vaxonTimeoutExpired);
}

LoginController::~LoginController() = default;

void LoginController::onControllerInit()
{
    m_webService = std::make_unique<LoginWebService>(m_provider);
    connect(m_provider.get(), &DashboardPropertyProviderInterface::notifyCredentialsChanged, this,
            &LoginController::credentialsChanged);
    if (m_userLoggedIn)
        recalculateVaxonExpirationTimer();
}

void LoginController::setUserName(const QString &userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    emit userNameChanged();
}

void LoginController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
}

void LoginController::setOrgName(const QString &orgName)
{
    if (m_orgName == orgName)
        return;
    m_orgName = orgName;
    emit orgNameChanged();
}

void LoginController::setFlowState(FlowState state)
{
    if (m_flowState == state)
        return;
    m_flowState = state;
    emit flowStateChanged();
}

void LoginController::openLoginDialog()
{
    // Only starts from Nothing: an open dialog or a sign-in in progress is not restarted, and a
    // refused refresh that calls this while the dialog is open does nothing.
    if (m_flowState != Nothing)
        return;
    setFlowState(DisplayingDialog);
    setUserName(m_provider->userLogin());
    setOrgName(m_provider->organizationName());
    setPassword(QString());
    emit requestLoginPopup();
}

void LoginController::proceedLogin()
{
    // All three fields are needed; if any is empty the call is ignored and the dialog stays open.
    if (m_flowState != DisplayingDialog || m_userName.isEmpty() || m_password.isEmpty() || m_orgName.isEmpty())
        return;
    setFlowState(LookingUpOrg);
    m_webService = std::make_unique<LoginWebService>(m_provider);
    LoginWebService *service = m_webService.get();
    // Answers of a service that was replaced or dropped meanwhile (queued
    // signals still arrive) change nothing.
    const auto current = [this, guard = QPointer<LoginWebService>(service)] {
        return guard && m_webService.get() == guard.data();
    };
    connect(service, &LoginWebService::organizationLookupError, this, [this, current](const QString &message) {
        if (!current())
            return;
        m_status.setNotify(tr("Error"), tr("Could not find organization: %1").arg(message));
        setFlowState(DisplayingDialog);
    }, Qt::QueuedConnection);
    connect(service, &LoginWebService::organizationFound, this, [this, current](const OrgLookupResponse &response) {
        if (!current())
            return;
        setFlowState(LoggingIn);
        // The fields are read as they are when the lookup answers, not as they were when
        // proceedLogin ran.
        m_webService->loginToOrganization({m_userName, m_password, m_orgName, response.organizationUuid});
    }, Qt::QueuedConnection);
    connect(service, &LoginWebService::organizationLoginError, this, [this, current](const QString &message) {
        if (!current())
            return;
        m_status.setNotify(tr("Error"), tr("Could not login: %1").arg(message));
        setFlowState(DisplayingDialog);
    }, Qt::QueuedConnection);
    connect(service, &LoginWebService::organizationLoginSuccess, this, [this](const OrgLoginResponseData &response) {
        SPDLOG_INFO("User logged in succesfuly");
        emit dimissLoginPopup();
        setFlowState(Nothing);
        setPassword(QString());
        // This is set before userLoggedIn(response). If the provider emits
        // notifyCredentialsChanged from inside that call, credentialsChanged finds it true and
        // re-arms the timer instead of warning.
        m_userLoggedIn = true;
        m_forceRefresh = false;
        m_provider->userLoggedIn(response);
        emit userLoggedInChanged();
    });
    service->lookupOrganization(m_orgName);
}

void LoginController::cancelLogin()
{
    if (m_flowState == Nothing)
        return;
    // Stopping the timer here matters because cancelling a dialog opened by a refused refresh also
    // deauthorizes the user.
    m_refreshTimer.stop();
    m_provider->deauthorizeUser();
    m_webService.reset();
    m_flowState = Nothing;
    m_forceRefresh = false;
    emit flowStateChanged();
    // A cancelled dialog leaves no typed password behind for any reader of
    // this object, nor in the field when the dialog opens next.
    setPassword(QString());
    emit dimissLoginPopup();
}

void LoginController::logoutUser()
{
    m_webService.reset();
    m_provider->deauthorizeUser();
}

void LoginController::credentialsChanged()
{
    if (m_provider->userIsLoggedIn()) {
        if (m_userLoggedIn)
            recalculateVaxonExpirationTimer();
        else
            SPDLOG_WARN("Not logged in ?");
        return;
    }
    // userLoggedInChanged is emitted only on the change from logged in; repeated logged-out
    // notices do nothing.
    if (m_userLoggedIn) {
        SPDLOG_INFO("User logged out");
        m_refreshTimer.stop();
        m_userLoggedIn = false;
        emit userLoggedInChanged();
    }
}

void LoginController::recalculateVaxonExpirationTimer()
{
    const QDateTime expiry = m_provider->credentialExpiry();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Example: an expiry 2 hours ahead gives ms = 7200000, which is logged as 2 (whole hours), and
    // the timer is armed for 7200000 ms.
    if (expiry.isValid() && expiry > now) {
        const qint64 ms = now.msecsTo(expiry);
        SPDLOG_INFO("Vaxon will be re-authenticated after {}", ms / 3600000);
        // Waits longer than MaxRefreshWaitMs (about 6.2 days) are capped. When the capped wait
        // ends, vaxonTimeoutExpired sees the expiry still ahead and re-arms the timer from here.
        m_refreshTimer.start(int(std::min(ms, MaxRefreshWaitMs)));
        return;
    }
    SPDLOG_WARN("Authentication vaxon already expired. Queue re-auth");
    m_refreshTimer.start(0);
}

void LoginController::issueVaxonRefresh()
{
    SPDLOG_INFO("Force auth vaxon refresh");
    // Ignored when signed out. m_forceRefresh makes vaxonTimeoutExpired sign in again even though
    // the expiry still lies ahead.
    if (!m_userLoggedIn)
        return;
    m_forceRefresh = true;
    m_refreshTimer.start(0);
}

void LoginController::vaxonTimeoutExpired()
{
    const QDateTime expiry = m_provider->credentialExpiry();
    if (!m_forceRefresh && expiry.isValid() && expiry > QDateTime::currentDateTimeUtc()) {
        recalculateVaxonExpirationTimer();
        return;
    }
    // Cleared before the request is sent: a failed try sets it again, and a success leaves it
    // clear.
    m_forceRefresh = false;
    SPDLOG_INFO("Dashboard session vaxon expired. Re-authorize");
    // Replacing m_webService destroys any earlier service, so answers already queued from a dialog
    // sign-in fail their current() check.
    m_webService = std::make_unique<LoginWebService>(m_provider);
    LoginWebService *service = m_webService.get();
    // The service signs in with the login the user typed, which need not be
    // the e-mail address the service reported back.
    const OrgLoginRequestData request{m_provider->userLogin(), m_provider->userPassword(),
                                      m_provider->organizationName(), QUuid(m_provider->organizationUUID())};
    connect(service, &LoginWebService::organizationLoginError, this,
            [this, guard = QPointer<LoginWebService>(service)](const QString &message) {
        // The service's message may quote the login (an e-mail address):
        // the service's own line has the failure; here only its length.
        SPDLOG_ERROR("Could not refresh session cookie: {}", vaxon::web::lengthForLog(message));
        if (!m_userLoggedIn)
            return;
        // guard is null when the service was replaced in the meantime; the failure is then treated
        // as transient and retried.
        if (guard && guard->loginRefused()) {
            // The stored password no longer works: trying it again and again
            // against the service helps nobody. The user signs in anew.
            SPDLOG_WARN("Stored sign-in refused; asking the user to sign in again");
            m_refreshTimer.stop();
            m_forceRefresh = false;
            openLoginDialog();
            return;
        }
        // The service could not be reached or failed: try again later rather
        // than staying signed in with an expired credential until the next
        // start of the program.
        m_forceRefresh = true;
        // Example: the next try comes 300000 ms (5 minutes) later, and m_forceRefresh makes it
        // sign in even if the expiry still reads as ahead.
        m_refreshTimer.start(RefreshRetryMs);
    }, Qt::QueuedConnection);
    connect(m_webService.get(), &LoginWebService::organizationLoginSuccess, this,
            [this](const OrgLoginResponseData &response) {
                SPDLOG_INFO("Auth vaxon refreshed successfuly");
                // Nothing here re-arms the timer; that happens when credentialsChanged runs after
                // the provider's notifyCredentialsChanged.
                m_provider->userLoggedIn(response);
            });
    m_webService->loginToOrganization(request);
}
