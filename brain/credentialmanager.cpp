/*
 * Implements the passkey page's manager. Requests go to a WinRT back end that is created on first
 * use and wired to the manager's slots. Those slots update the list model, the busy flag, the
 * error text and the progress counters. When a scanner is given, a BLE enumerator is also created
 * and connected to the same completion and state slots. Every completion or failure slot clears
 * busy and calls disconnect() before signalling the page.
 */
#include "credentialmanager.h"

#include "app.h"
#include "credentialmanager_impl.h"
#include "credentialmanager_winrt.h"
#include "logging.h"

CredentialManager::CredentialManager(vaxon::Ring *ring, App *app, Scanner *scanner, QObject *parent)
    : QObject(parent)
    , m_ring(ring)
    , m_app(app)
    , m_model(new CredentialListModel(this))
{
    // Registered by name so that QList<CredentialInfo> can travel through queued connections and
    // QVariant.
    qRegisterMetaType<QList<CredentialInfo>>("QList<CredentialInfo>");
    // Without a scanner, no enumerator is created and enumerator() stays null.
    if (scanner) {
        m_enumerator = std::make_shared<CredentialEnumerator>(ring, app, scanner);
        CredentialEnumerator *enumerator = m_enumerator.get();
        connect(enumerator, &CredentialEnumerator::enumerationComplete, this, &CredentialManager::onEnumerationComplete);
        connect(enumerator, &CredentialEnumerator::enumerationFailed, this, &CredentialManager::onEnumerationFailed);
        connect(enumerator, &CredentialEnumerator::deletionComplete, this, &CredentialManager::onDeletionComplete);
        connect(enumerator, &CredentialEnumerator::deletionFailed, this, &CredentialManager::onDeletionFailed);
        connect(enumerator, &CredentialEnumerator::stateUpdated, this, &CredentialManager::onStateUpdated);
    }
}

CredentialManager::~CredentialManager()
{
    // The back end is a child; it goes before the enumerator and the model.
    delete m_winrt;
    m_winrt = nullptr;
}

void CredentialManager::setErrorMessage(const QString &text)
{
    if (text == m_errorMessage)
        return;
    // hasErrorChanged fires only when the text switches between empty and non-empty. For example,
    // replacing one error text with another emits only errorMessageChanged.
    const bool hadError = hasError();
    m_errorMessage = text;
    emit errorMessageChanged();
    if (hadError != hasError())
        emit hasErrorChanged();
}

void CredentialManager::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void CredentialManager::ensureBackEnd()
{
    // Makes the back end and its connections only once, so repeated calls do not duplicate any
    // connection.
    if (m_winrt)
        return;
    SPDLOG_INFO("Lazy-loading WinRT credential manager implementation");
    m_winrt = new CredentialManagerWinRT(m_ring, m_app, this);
    // A starting enumeration marks the manager busy, shows loading and empties the model before
    // the first result arrives.
    connect(m_winrt, &CredentialManagerWinRT::enumerationStarted, this, [this] {
        setBusy(true);
        m_model->setLoading(true);
        m_model->clear();
    });
    connect(m_winrt, &CredentialManagerWinRT::enumerationCompleted, this, &CredentialManager::onEnumerationComplete);
    connect(m_winrt, &CredentialManagerWinRT::enumerationFailed, this, &CredentialManager::onEnumerationFailed);
    connect(m_winrt, &CredentialManagerWinRT::deletionCompleted, this, &CredentialManager::onDeletionComplete);
    connect(m_winrt, &CredentialManagerWinRT::deletionFailed, this, &CredentialManager::onDeletionFailed);
    connect(m_winrt, &CredentialManagerWinRT::stateUpdated, this, &CredentialManager::onStateUpdated);
    connect(m_winrt, &CredentialManagerWinRT::totalRPCountUpdated, this, &CredentialManager::onTotalRPCountUpdated);
    connect(m_winrt, &CredentialManagerWinRT::enumerationRPCredFinished, this,
        &CredentialManager::onCurrentRPIndexUpdated);
    connect(m_winrt, &CredentialManagerWinRT::totalRPCredCountUpdated, this,
        &CredentialManager::onTotalRPCredCountUpdated);
    connect(m_winrt, &CredentialManagerWinRT::enumerationRPCredPulled, this,
        &CredentialManager::onCurrentRPCredIndexUpdated);
    connect(m_winrt, &CredentialManagerWinRT::enumerationRPDiscovered, this, &CredentialManager::onRPDiscoveredUpdated);
}

void CredentialManager::enumerateCredentials()
{
    // A running operation is cancelled rather than refused here, whereas deleteCredential()
    // refuses to start while busy.
    if (m_busy) {
        SPDLOG_INFO("Cancelling existing operation before starting new enumeration");
        cancel();
    }
    // Needs an App that reports pairing. Otherwise only the error text is set and no back end is
    // created.
    if (m_app && m_app->isPaired()) {
        setErrorMessage(QString());
        SPDLOG_INFO("Using WinRT credential enumeration");
        ensureBackEnd();
        m_winrt->startEnumeration();
        return;
    }
    setErrorMessage(tr("Device is not paired"));
}

void CredentialManager::deleteCredential(int index)
{
    if (m_busy) {
        SPDLOG_WARN("Operation already in progress");
        return;
    }
    // The index must be a current model row, because the credential id and the RP id are read from
    // that row.
    if (index < 0 || index >= m_model->rowCount()) {
        setErrorMessage(tr("Invalid credential index"));
        return;
    }
    setErrorMessage(QString());
    // Busy is set before the request and is cleared only by the deletion slots, cancel() or
    // disconnect().
    setBusy(true);
    const QModelIndex row = m_model->index(index);
    const QByteArray credentialId = m_model->data(row, CredentialListModel::CredentialIdRole).toByteArray();
    const QString rpId = m_model->data(row, CredentialListModel::RpIdRole).toString();
    ensureBackEnd();
    SPDLOG_INFO("Using WinRT credential deletion");
    m_winrt->deleteCredential(credentialId, rpId);
}

void CredentialManager::clearError()
{
    setErrorMessage(QString());
}

void CredentialManager::cancel()
{
    // With nothing running there is nothing to cancel, and the back end is not created.
    if (!m_busy)
        return;
    SPDLOG_INFO("Cancelling credential operation");
    ensureBackEnd();
    m_winrt->cancelEnumeration();
    m_model->setLoading(false);
    setBusy(false);
    setErrorMessage(QString());
}

void CredentialManager::disconnect()
{
    SPDLOG_INFO("Disconnecting Bluetooth connection");
    // The back end is created if necessary, even just to disconnect it.
    ensureBackEnd();
    m_winrt->disconnect();
    m_model->setLoading(false);
    setBusy(false);
}

void CredentialManager::checkPermissions()
{
    SPDLOG_INFO("Checking permissions for credential operations");
    ensureBackEnd();
    const bool admin = m_winrt->isRunningAsAdministrator();
    // adminChanged fires only on a change of the flag, but an enumeration starts on every call
    // while the flag is true.
    if (admin != m_admin) {
        m_admin = admin;
        emit adminChanged();
    }
    if (m_admin)
        enumerateCredentials();
}

void CredentialManager::requestAdminPermissions()
{
    SPDLOG_INFO("Requesting administrator permissions for credential operations");
    ensureBackEnd();
    m_winrt->requestAdminPermissions();
}

void CredentialManager::clearIdentityStore()
{
    setErrorMessage(tr("Identity store cleanup is managed by Vaxon Identity Service on this platform"));
}

void CredentialManager::onEnumerationComplete(QList<CredentialInfo> credentials)
{
    SPDLOG_INFO("Enumeration complete. Found {} credentials", credentials.size());
    m_model->setCredentials(credentials);
    m_model->setLoading(false);
    setBusy(false);
    // Each completion and each failure ends with the manager's own disconnect(), which also clears
    // busy and loading again.
    disconnect();
    emit credentialsEnumerated();
}

void CredentialManager::onEnumerationFailed(QString error)
{
    SPDLOG_ERROR("Enumeration failed: {}", error);
    m_model->setLoading(false);
    setBusy(false);
    setErrorMessage(error);
    disconnect();
    emit operationFailed(error);
    // The failure text is matched case-insensitively against fixed phrases. A text mentioning
    // "requires SE" emits seVersionRequired, and one mentioning a "charging cable" emits
    // shorePowerRequired. The SE group is tested first, so it wins when both match.
    if (error.contains(QLatin1String("SE version"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("SE applet"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("requires SE"), Qt::CaseInsensitive))
        emit seVersionRequired();
    else if (error.contains(QLatin1String("connected to power"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("charging cable"), Qt::CaseInsensitive))
        emit shorePowerRequired();
}

void CredentialManager::onDeletionComplete(QString credentialId)
{
    SPDLOG_INFO("Credential deleted successfully");
    setBusy(false);
    disconnect();
    emit credentialDeleted();
    // The row is removed by the hex form of the id that the back end reports.
    m_model->removeByIdHex(credentialId);
}

void CredentialManager::onDeletionFailed(QString error)
{
    SPDLOG_ERROR("Deletion failed: {}", error);
    setBusy(false);
    setErrorMessage(error);
    disconnect();
    emit operationFailed(error);
}

void CredentialManager::onStateUpdated(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void CredentialManager::onTotalRPCountUpdated(int count)
{
    // A new RP total restarts the RP index and the discovered count at zero, and their signals
    // fire even when the values were already zero.
    m_currentRPIndex = 0;
    emit currentRPIndexChanged();
    m_discoveredRPCount = 0;
    emit discoveredRPCountChanged();
    if (m_totalRPCount != count) {
        m_totalRPCount = count;
        emit totalRPCountChanged();
    }
}

void CredentialManager::onTotalRPCredCountUpdated(int count)
{
    // A new per-RP total restarts the credential index at zero, whatever its previous value.
    m_currentRPCredIndex = 0;
    emit currentRPCredIndexChanged();
    if (m_totalRPCredCount != count) {
        m_totalRPCredCount = count;
        emit totalRPCredCountChanged();
    }
}

void CredentialManager::onCurrentRPIndexUpdated(bool increment)
{
    // false resets the index to zero and true advances it by one. For example, three true signals
    // after a reset give 3.
    m_currentRPIndex = increment ? m_currentRPIndex + 1 : 0;
    emit currentRPIndexChanged();
}

void CredentialManager::onCurrentRPCredIndexUpdated(bool increment)
{
    m_currentRPCredIndex = increment ? m_currentRPCredIndex + 1 : 0;
    emit currentRPCredIndexChanged();
}

void CredentialManager::onRPDiscoveredUpdated(bool increment)
{
    m_discoveredRPCount = increment ? m_discoveredRPCount + 1 : 0;
    emit discoveredRPCountChanged();
}
