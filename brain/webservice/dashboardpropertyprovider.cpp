/*
 * Holds one installation's account state: the device UUID, the signed-in user's fields, the access
 * credential and password, and the cookie jar. The constructor loads all of it from the persistent
 * store and the credential store, and first moves any secrets left in the database into the
 * credential store. Sign-in, sign-out and expiry then update memory, the database and the
 * credential store together, and each ends by emitting notifyCredentialsChanged. The getters and
 * the cookie calls share one read-write lock. Each cookie change that alters the jar is saved at
 * once, and a failed save is only logged. instance() makes or returns the single process-wide
 * provider under a mutex.
 */
#include "webservice/dashboardpropertyprovider.h"

#include "QCrypto.h"
#include "error.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "settings.h"
#include "webservice/cookiearray.h"
#include "webservice/keychaincredentialstore.h"
#include "webservice/publiccookiejar.h"
#include "webservice/sessioncredentialstore.h"

#include <QUuid>

#include <mutex>

namespace {
// deviceUuidKey is not in the list the constructor registers for UserScope, so the device id lies
// outside the scope that deauthorizeUser clears.
const QString deviceUuidKey = QStringLiteral("device.uuid");
const QString userUuidKey = QStringLiteral("user.uuid");
const QString organizationIdKey = QStringLiteral("user.organization_id");
const QString credentialKey = QStringLiteral("user.vaxon_1");
const QString expiryKey = QStringLiteral("user.vaxon_expiry_1");
const QString emailKey = QStringLiteral("user.email");
const QString firstNameKey = QStringLiteral("user.name");
const QString lastNameKey = QStringLiteral("user.lname");
const QString organizationNameKey = QStringLiteral("user.orgname");
const QString loginKey = QStringLiteral("user.login");
const QString passwordKey = QStringLiteral("user.pass");
const QString cookieJarKey = QStringLiteral("user.cookiejar");
const QString dashboardServiceDefault = QStringLiteral("https://dashboard.vaxonring.com");

// A function-local static is built on its first call, so it is not tied to the order of other
// statics; instance() and useInstance() reach it only while holding instanceMutex.
std::shared_ptr<DashboardPropertyProvider> &chosenInstance()
{
    static std::shared_ptr<DashboardPropertyProvider> provider;
    return provider;
}

std::mutex instanceMutex;

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}
} // namespace

const QString DashboardPropertyProvider::DefaultOrganizationId = QStringLiteral("3b9f0a57-c1e4-4d28-9a60-b5f7e2d3a918");
const QString DashboardPropertyProvider::UserScope = QStringLiteral("user");

DashboardPropertyProvider::DashboardPropertyProvider(std::shared_ptr<PersistentAppStateInterface> storage,
                                                     std::shared_ptr<CredentialStore> credentials,
                                                     QObject *parent)
    : DashboardPropertyProviderInterface(parent)
    , m_storage(std::move(storage))
    , m_credentials(std::move(credentials))
{
    // 36 is the length of a braceless UUID text (32 hex digits and 4 dashes). A stored value of
    // any other length, or one that does not parse, is replaced by a new UUID, and that UUID is
    // saved at once.
    const QByteArray storedUuid = m_storage->querySettings(deviceUuidKey);
    if (storedUuid.size() == 36 && !QUuid::fromString(QLatin1String(storedUuid)).isNull())
        m_deviceUUID = QString::fromLatin1(storedUuid);
    else
        createDeviceUuid();

    // The keys are registered before they are read, and deauthorizeUser later clears the whole
    // scope in one call; cookieJarKey is among them, so the stored cookies go with the account.
    m_storage->addScopeProperties(UserScope, {userUuidKey, organizationIdKey, credentialKey, expiryKey, emailKey,
                                              firstNameKey, lastNameKey, organizationNameKey, loginKey, passwordKey,
                                              cookieJarKey});

    m_userUUID = readText(userUuidKey);
    m_organizationId = readText(organizationIdKey);
    // A missing expiry gives a null QVariant, which becomes an invalid QDateTime.
    m_credentialExpiry = m_storage->queryVariant(expiryKey, QVariant()).toDateTime();
    m_userEmail = readText(emailKey);
    m_userFirstName = readText(firstNameKey);
    m_userLastName = readText(lastNameKey);
    // If secrets were moved, memory already holds them. Otherwise they are read from the
    // credential store, and an unavailable store yields empty values, which leave the user signed
    // out.
    if (!moveStoredSecretsToCredentialStore()) {
        m_accessCredential = readSecret(credentialKey);
        m_userPassword = QString::fromUtf8(readSecret(passwordKey));
    }

    // Parented to this object, so Qt deletes the jar with the provider.
    m_jar = new PublicCookieJar(this);
    // loadCookies handles a badly formed record itself; the catch covers exceptions thrown by the
    // storage, after which the run starts with an empty jar.
    try {
        loadCookies();
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Could not local cookies ? - {}", exception.what());
        m_jar->setAllCookies({});
    }

    SPDLOG_INFO("Device UUID is {}", m_deviceUUID);
}

DashboardPropertyProvider::~DashboardPropertyProvider() = default;

std::shared_ptr<DashboardPropertyProvider> DashboardPropertyProvider::instance()
{
    // The persistent store (and the database driver's own statics) must be
    // made before the static that keeps this store, so they outlive it.
    auto storage = PersistentAppStateStorage::instance();
    {
        // Fast path: when a provider exists, it is returned without building anything.
        std::lock_guard<std::mutex> lock(instanceMutex);
        if (chosenInstance())
            return chosenInstance();
    }
    // Made without the lock held: reading the keyring may run an event loop,
    // from which this function can be entered again. The first store made wins.
    std::shared_ptr<CredentialStore> credentials;
    // Only the exact value "session" selects the in-memory store; an unset variable or any other
    // value uses the keychain.
    if (qEnvironmentVariable(CredentialStoreVariable) == QLatin1String("session"))
        credentials = std::make_shared<SessionCredentialStore>();
    else
        credentials = std::make_shared<KeychainCredentialStore>();
    auto made = std::make_shared<DashboardPropertyProvider>(std::move(storage), std::move(credentials));
    std::lock_guard<std::mutex> lock(instanceMutex);
    // If two callers both got here, the one that takes the lock first stores its provider. The
    // other discards its own and returns the stored one, so every caller gets the same object.
    if (!chosenInstance())
        chosenInstance() = std::move(made);
    return chosenInstance();
}

void DashboardPropertyProvider::useInstance(std::shared_ptr<DashboardPropertyProvider> provider)
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    // Replaces any existing provider; holders of the old shared_ptr keep their copy.
    chosenInstance() = std::move(provider);
}

void DashboardPropertyProvider::createDeviceUuid()
{
    SPDLOG_INFO("Creating new device UUID");
    // The random bytes are the UUID as they are: no version or variant bits.
    m_deviceUUID = uuidText(QUuid::fromRfc4122(QCrypto::randomBytes(16))).toLower();
    m_storage->saveSettings(deviceUuidKey, m_deviceUUID.toLatin1());
}

bool DashboardPropertyProvider::moveStoredSecretsToCredentialStore()
{
    // Earlier versions kept the credential and the password in the database.
    const QByteArray credential = m_storage->querySettings(credentialKey);
    const QByteArray password = m_storage->querySettings(passwordKey);
    // Nothing to move: the caller reads the secrets from the credential store. Example: credential
    // "abc" with an empty password writes only the credential, then blanks both database fields.
    if (credential.isEmpty() && password.isEmpty())
        return false;
    m_accessCredential = credential;
    m_userPassword = QString::fromUtf8(password);
    try {
        if (!credential.isEmpty())
            m_credentials->writeSecret(credentialKey, credential);
        if (!password.isEmpty())
            m_credentials->writeSecret(passwordKey, password);
        SPDLOG_INFO("Moved the stored account secrets to the credential store");
    } catch (const Error &error) {
        // The database copies stay until a later start can move them: the
        // user stays signed in.
        SPDLOG_WARN("{} ({}): the account secrets stay in the database for now", error.text(), error.detail());
        // Memory already holds the secrets, so this run stays signed in even though the move
        // failed.
        return true;
    }
    // The database copies are cleared only after both writes have succeeded, and in one
    // transaction, so the secrets are never lost from both places.
    m_storage->runInTransaction([this] {
        m_storage->saveSettings(credentialKey, {});
        m_storage->saveSettings(passwordKey, {});
    });
    return true;
}

QByteArray DashboardPropertyProvider::readSecret(const QString &key) const
{
    try {
        // A store that throws gives an empty value, which the callers treat as no secret.
        return m_credentials->readSecret(key);
    } catch (const Error &error) {
        SPDLOG_WARN("Credential store unavailable: {} ({})", error.text(), error.detail());
        return {};
    }
}

void DashboardPropertyProvider::storeSecrets(const QByteArray &credential, const QByteArray &password)
{
    try {
        // The writes run in order, so if the credential write throws, the password is not written
        // either.
        m_credentials->writeSecret(credentialKey, credential);
        m_credentials->writeSecret(passwordKey, password);
    } catch (const Error &error) {
        SPDLOG_WARN("{} ({}): the account secrets last only until the program ends", error.text(),
                    error.detail());
    }
}

QString DashboardPropertyProvider::readText(const QString &key) const
{
    // Decodes whatever bytes querySettings returns as UTF-8.
    return QString::fromUtf8(m_storage->querySettings(key));
}

QString DashboardPropertyProvider::serviceUrl() const
{
    return Settings::serviceBaseUrl(AccountServiceVariable, dashboardServiceDefault);
}

QString DashboardPropertyProvider::organizationUUID() const
{
    QReadLocker lock(&m_lock);
    // Until a sign-in stores an organisation, or after sign-out clears it, DefaultOrganizationId
    // is answered.
    return m_organizationId.isEmpty() ? DefaultOrganizationId : m_organizationId;
}

QString DashboardPropertyProvider::userUUID() const
{
    QReadLocker lock(&m_lock);
    return m_userUUID;
}

QString DashboardPropertyProvider::deviceUUID() const
{
    // No lock: the device UUID is set only in the constructor and never changes afterwards.
    return m_deviceUUID;
}

QByteArray DashboardPropertyProvider::accessCredential() const
{
    QReadLocker lock(&m_lock);
    return m_accessCredential;
}

QDateTime DashboardPropertyProvider::credentialExpiry() const
{
    QReadLocker lock(&m_lock);
    return m_credentialExpiry;
}

QString DashboardPropertyProvider::userEmail() const
{
    QReadLocker lock(&m_lock);
    return m_userEmail;
}

QString DashboardPropertyProvider::userFirstName() const
{
    QReadLocker lock(&m_lock);
    return m_userFirstName;
}

QString DashboardPropertyProvider::userLastName() const
{
    QReadLocker lock(&m_lock);
    return m_userLastName;
}

QString DashboardPropertyProvider::organizationName() const
{
    QReadLocker lock(&m_lock);
    // Unlike most getters, organizationName and userLogin read the database on each call instead
    // of a field in memory.
    return readText(organizationNameKey);
}

QString DashboardPropertyProvider::userLogin() const
{
    QReadLocker lock(&m_lock);
    return readText(loginKey);
}

QString DashboardPropertyProvider::userPassword() const
{
    QReadLocker lock(&m_lock);
    return m_userPassword;
}

bool DashboardPropertyProvider::userIsLoggedIn() const
{
    QReadLocker lock(&m_lock);
    // Signed in means only that a credential is held; the expiry is not checked here.
    return !m_accessCredential.isEmpty();
}

// Adds nothing to the request.
void DashboardPropertyProvider::decorateRequest(QNetworkRequest &) const
{
}

void DashboardPropertyProvider::storeAccount(const OrgLoginResponseData &response)
{
    // All account fields are written in one transaction, so a failure stores none of them. The two
    // secret keys are blanked so that the database never keeps a copy.
    m_storage->runInTransaction([this, &response] {
        m_storage->saveSettings(userUuidKey, uuidText(response.userUuid).toLatin1());
        m_storage->saveSettings(organizationIdKey, uuidText(response.organizationUuid).toLatin1());
        m_storage->saveVariant(expiryKey, response.expiry);
        m_storage->saveSettings(emailKey, response.email.toUtf8());
        m_storage->saveSettings(firstNameKey, response.firstName.toUtf8());
        m_storage->saveSettings(lastNameKey, response.lastName.toUtf8());
        m_storage->saveSettings(organizationNameKey, response.organizationName.toUtf8());
        m_storage->saveSettings(loginKey, response.login.toUtf8());
        // The secrets go to the credential store, never to the database.
        m_storage->saveSettings(credentialKey, {});
        m_storage->saveSettings(passwordKey, {});
    });
}

void DashboardPropertyProvider::userLoggedIn(const OrgLoginResponseData &response)
{
    SPDLOG_INFO("User logged in with UUID {}", response.userUuid);
    {
        QWriteLocker lock(&m_lock);
        try {
            // The database write runs under the write lock so that readers see the old or the new
            // account, never a mix.
            storeAccount(response);
        } catch (const std::exception &exception) {
            // Signed in all the same, for this run: the next start asks again.
            SPDLOG_ERROR("Caught exception: {} (the account is not stored; signed in for this run only)",
                         exception.what());
        }
        // Memory is updated even when the database write threw, so this run counts as signed in.
        m_userUUID = uuidText(response.userUuid);
        m_organizationId = uuidText(response.organizationUuid);
        m_accessCredential = response.accessCredential;
        m_credentialExpiry = response.expiry;
        m_userEmail = response.email;
        m_userFirstName = response.firstName;
        m_userLastName = response.lastName;
        m_userPassword = response.password;
    }
    // Called after the lock is released; it must not run under m_lock (see storeSecrets).
    storeSecrets(response.accessCredential, response.password.toUtf8());
    emit notifyCredentialsChanged();
}

void DashboardPropertyProvider::deauthorizeUser()
{
    {
        QWriteLocker lock(&m_lock);
        // Removes every registered user key, including the stored cookie jar; the jar in memory is
        // emptied directly below, so nothing is saved back.
        m_storage->clearScope(UserScope);
        m_userUUID.clear();
        m_accessCredential.clear();
        m_organizationId.clear();
        m_userEmail.clear();
        m_userFirstName.clear();
        m_userLastName.clear();
        m_userPassword.clear();
        m_credentialExpiry = QDateTime();
        m_jar->setAllCookies({});
    }
    // Overwrites both secrets with empty values, so a later start reads none and is signed out.
    storeSecrets({}, {});
    emit notifyCredentialsChanged();
}

void DashboardPropertyProvider::vaxonExpired()
{
    SPDLOG_WARN("Authentication vaxon expired");
    {
        QWriteLocker lock(&m_lock);
        // Only the credential, its expiry and the cookies are dropped; the user UUID, email, names
        // and login stay in the database.
        m_storage->runInTransaction([this] {
            m_storage->saveSettings(credentialKey, {});
            m_storage->saveSettings(expiryKey, {});
            m_storage->saveSettings(cookieJarKey, {});
        });
        m_accessCredential.clear();
        m_credentialExpiry = QDateTime();
        m_jar->setAllCookies({});
    }
    // The user's identity and password stay for a later sign-in.
    try {
        // Only the credential is overwritten; the password stays in the credential store for a
        // later sign-in.
        m_credentials->writeSecret(credentialKey, {});
    } catch (const Error &error) {
        SPDLOG_WARN("{} ({})", error.text(), error.detail());
    }
    emit notifyCredentialsChanged();
}

void DashboardPropertyProvider::loadCookies()
{
    SPDLOG_INFO("Load cookie store");
    const QByteArray stored = m_storage->querySettings(cookieJarKey);
    // No stored record: the jar stays as it is (empty at construction).
    if (stored.isEmpty())
        return;
    QDataStream::Status status = QDataStream::Ok;
    const QList<QNetworkCookie> cookies = CookieArray::decode(stored, &status);
    // A record that does not decode leaves the jar untouched instead of loading part of the
    // cookies.
    if (status != QDataStream::Ok) {
        SPDLOG_CRITICAL("Could not parse cookie array ? {} (stored record {}): starting with no cookies", int(status),
                        cookieJarKey);
        return;
    }
    m_jar->setAllCookies(cookies);
}

void DashboardPropertyProvider::saveCookies()
{
    // Runs under the write lock taken by changeCookies, so the list saved is the jar as the change
    // left it.
    const QList<QNetworkCookie> cookies = m_jar->allCookies();
    // An empty jar removes the stored value, so that a deleted last cookie
    // does not come back after a restart.
    m_storage->saveSettings(cookieJarKey, cookies.isEmpty() ? QByteArray() : CookieArray::encode(cookies));
}

template<typename Change>
bool DashboardPropertyProvider::changeCookies(Change &&change)
{
    QWriteLocker lock(&m_lock);
    // The change reports whether the jar changed; when it did not, nothing is written to storage.
    const bool changed = change();
    if (!changed)
        return false;
    try {
        saveCookies();
    } catch (const std::exception &exception) {
        // The network stack cannot take an error; the jar in memory keeps the change.
        SPDLOG_ERROR("Could not save the cookie store: {}", exception.what());
    }
    // true even when the save failed, since the change holds in memory.
    return true;
}

QList<QNetworkCookie> DashboardPropertyProvider::cookiesForUrl(const QUrl &url) const
{
    QReadLocker lock(&m_lock);
    // The read lock keeps a concurrent change from altering the jar during the lookup.
    return m_jar->cookiesForUrl(url);
}

bool DashboardPropertyProvider::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return changeCookies([&] { return m_jar->setCookiesFromUrl(cookieList, url); });
}

bool DashboardPropertyProvider::insertCookie(const QNetworkCookie &cookie)
{
    return changeCookies([&] { return m_jar->insertCookie(cookie); });
}

bool DashboardPropertyProvider::updateCookie(const QNetworkCookie &cookie)
{
    return changeCookies([&] { return m_jar->updateCookie(cookie); });
}

bool DashboardPropertyProvider::deleteCookie(const QNetworkCookie &cookie)
{
    return changeCookies([&] { return m_jar->deleteCookie(cookie); });
}

bool DashboardPropertyProvider::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    // No lock: validateCookie only checks the cookie against the URL.
    return m_jar->validateCookie(cookie, url);
}

void DashboardPropertyProvider::setAllCookies(const QList<QNetworkCookie> &cookieList)
{
    // Always counts as a change, so the whole jar is saved even when the list equals the current
    // one.
    changeCookies([&] {
        m_jar->setAllCookies(cookieList);
        return true;
    });
}
