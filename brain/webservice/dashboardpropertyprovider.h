#pragma once

#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/sharedcookiejarinterface.h"

#include <QReadWriteLock>

#include <memory>

class CredentialStore;
class PersistentAppStateInterface;
class PublicCookieJar;

// The process-wide account store: the installation's device UUID, the
// signed-in dashboard user and organisation, and the web services' cookies
// (persisted under "user.cookiejar"). The login password and the access
// credential live in the host's credential store under "user.pass" and
// "user.vaxon_1"; the application state database keeps only the other fields.
class DashboardPropertyProvider : public DashboardPropertyProviderInterface,
                                  public SharedCookieJarInterface,
                                  public std::enable_shared_from_this<DashboardPropertyProvider>
{
    Q_OBJECT
public:
    // Environment variable that overrides the dashboard service's address.
    static constexpr const char *AccountServiceVariable = "VAXON_ACCOUNT_SERVICE_URL";
    // "session" keeps the secrets of the process-wide store in memory for this
    // run instead of the host's keyring (tests, the try-it mode).
    static constexpr const char *CredentialStoreVariable = "VAXON_CREDENTIAL_STORE";
    // Answered by organizationUUID while no organisation is stored.
    static const QString DefaultOrganizationId;
    static const QString UserScope;

    DashboardPropertyProvider(std::shared_ptr<PersistentAppStateInterface> storage,
                              std::shared_ptr<CredentialStore> credentials, QObject *parent = nullptr);
    ~DashboardPropertyProvider() override;

    // The process-wide store, made on first use from the process-wide
    // persistent store and the host's credential store (see
    // CredentialStoreVariable).
    static std::shared_ptr<DashboardPropertyProvider> instance();
    // Makes the given store the process-wide one (tests, try-it mode); call it
    // before the first instance().
    static void useInstance(std::shared_ptr<DashboardPropertyProvider> provider);

    QString serviceUrl() const override;
    QString organizationUUID() const override;
    QString userUUID() const override;
    QString deviceUUID() const override;
    QByteArray accessCredential() const override;
    QDateTime credentialExpiry() const override;
    QString userEmail() const override;
    QString userFirstName() const override;
    QString userLastName() const override;
    QString organizationName() const override;
    QString userLogin() const override;
    QString userPassword() const override;
    bool userIsLoggedIn() const override;
    void decorateRequest(QNetworkRequest &request) const override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;
    void setAllCookies(const QList<QNetworkCookie> &cookieList) override;

public slots:
    void deauthorizeUser() override;
    void userLoggedIn(const OrgLoginResponseData &response) override;
    void vaxonExpired() override;

private:
    void createDeviceUuid();
    // Moves clear-text secrets of earlier versions out of the database into
    // memory and the credential store; false when there were none. The
    // database copies go only once the credential store holds them.
    bool moveStoredSecretsToCredentialStore();
    // The account fields of a sign-in into the database; throws when the
    // store fails.
    void storeAccount(const OrgLoginResponseData &response);
    QByteArray readSecret(const QString &key) const;
    // Writes the secrets; called with no lock held, since a credential store
    // may run an event loop. A refusal keeps them in memory for this run only.
    void storeSecrets(const QByteArray &credential, const QByteArray &password);
    QString readText(const QString &key) const;
    void loadCookies();
    // Called with the write lock held.
    void saveCookies();
    // Runs a cookie change under the write lock and saves when it changed
    // something.
    template<typename Change>
    bool changeCookies(Change &&change);

    mutable QReadWriteLock m_lock;
    QString m_deviceUUID;
    QString m_userUUID;
    QString m_organizationId;
    QByteArray m_accessCredential;
    QDateTime m_credentialExpiry;
    QString m_userEmail;
    QString m_userFirstName;
    QString m_userLastName;
    QString m_userPassword;
    const std::shared_ptr<PersistentAppStateInterface> m_storage;
    const std::shared_ptr<CredentialStore> m_credentials;
    PublicCookieJar *m_jar = nullptr;
};
