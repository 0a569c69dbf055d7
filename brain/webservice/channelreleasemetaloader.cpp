/*
 * Loads the newest release of one channel for one kind. setChannelName starts a single GET, and
 * either firmwareMetaFetched or loadTimedOut ends it, through fail on failure. At most one request
 * is in flight, held in m_pendingReply. dropReply is the one place that detaches and frees it, so
 * the finished signal of a dropped request never reaches this object. Each started request ends
 * with loadInProgress back at false and metadataLoadFinished emitted.
 */
#include "webservice/channelreleasemetaloader.h"

#include "connectivitymanager.h"
#include "logging.h"
#include "settings.h"
#include "tracecontext.h"
#include "webservice/answerlimit.h"
#include "webservice/asyncreply.h"
#include "webservice/channelanswers.h"
#include "webservice/releaserequesters.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

ChannelReleaseMetaLoader::ChannelReleaseMetaLoader(const Kind &kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_networkManager(createNetworkAccessManager())
{
    // The timer is single-shot and is stopped on each new request and on each answer, so a stale
    // time-out cannot fail a later request.
    m_timeoutTimer.setSingleShot(true);
    m_timeoutTimer.setObjectName(QString::fromLatin1(kind.timerName));
    connect(&m_timeoutTimer, &QTimer::timeout, this, &ChannelReleaseMetaLoader::loadTimedOut);
}

ChannelReleaseMetaLoader::~ChannelReleaseMetaLoader()
{
    // Aborting here ends a request that would otherwise outlive the loader.
    dropReply(true);
}

QString ChannelReleaseMetaLoader::versionHash() const
{
    // Returns empty before any release has loaded and while a load runs, since setChannelName
    // clears m_metadata.
    return m_metadata ? QString::fromUtf8(m_metadata->version().suffix) : QString();
}

QString ChannelReleaseMetaLoader::versionString() const
{
    return m_metadata ? QString::fromUtf8(m_metadata->version().rawText) : QString();
}

void ChannelReleaseMetaLoader::forceRefresh()
{
    // Reuses the current name with force set, so the same channel is fetched afresh. With an empty
    // name this only clears the release.
    setChannelName(m_channelName, true);
}

void ChannelReleaseMetaLoader::dropReply(bool abort)
{
    // std::exchange clears the member first, and the disconnect comes before abort. The finished
    // signal that abort can raise therefore never reaches firmwareMetaFetched.
    QNetworkReply *reply = std::exchange(m_pendingReply, nullptr);
    if (!reply)
        return;
    reply->disconnect(this);
    if (abort)
        reply->abort();
    // deleteLater rather than delete, because this also runs from inside the reply's own finished
    // handler.
    reply->deleteLater();
}

void ChannelReleaseMetaLoader::setChannelName(const QString &name, bool force)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{}::setChannelName called with channel: {}, force: {}", m_kind.className, name, force);
    if (name == m_channelName && !force) {
        SPDLOG_INFO("Channel name unchanged and force=false, returning");
        return;
    }
    // While offline the call is parked and returns before m_channelName changes. The deferred call
    // comes back with force set through a guarded pointer, so it is skipped if the loader is gone
    // by then.
    if (ConnectivityManager *connectivity = ConnectivityManager::instance()) {
        QPointer<ChannelReleaseMetaLoader> guard(this);
        if (connectivity->deferUntilOnline(this, [guard, name] {
                if (guard)
                    guard->setChannelName(name, true);
            }))
            return;
    }

    SPDLOG_INFO("Setting new {} channel to {}", m_kind.subject, name);
    m_timeoutTimer.stop();
    if (m_pendingReply) {
        SPDLOG_INFO("Cancelling pending reply");
        dropReply(true);
    }
    // Order matters to listeners. By the time channelNameChanged fires, loadInProgress is already
    // true, and the old release is cleared before a new one can arrive.
    m_loadInProgress = true;
    emit loadInProgressChanged();
    m_channelName = name;
    emit channelNameChanged();
    m_metadata.reset();
    emit versionDataChanged();
    // An empty name ends here with no request, and with neither metadataLoadFinished nor
    // metadataLoadFailed.
    if (m_channelName.isEmpty()) {
        SPDLOG_INFO("Channel name is empty, setting inProgress to false");
        m_loadInProgress = false;
        emit loadInProgressChanged();
        return;
    }

    // The channel is percent-encoded on its own, so that a name cannot change
    // the path or add a query; the "+" before the model stays literal.
    const QString url = Settings::instance()->serverEndpoint() + QLatin1Char('/') + Settings::serverApiPath()
        + QStringLiteral("/channels/") + QString::fromLatin1(QUrl::toPercentEncoding(m_channelName))
        + QStringLiteral("+%1/release").arg(m_kind.modelId);
    SPDLOG_INFO("Requesting {} metadata from URL: {}", m_kind.subject, url);
    // For channel "beta/x" of model 3, the path ends in "/channels/beta%2Fx+3/release". StrictMode
    // leaves an ill-formed URL invalid instead of correcting it.
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    vaxon::web::markPublic(request); // a release look-up: nothing of the user's
    // A service that stops sending, or trickles, ends the request as a
    // network error instead of keeping the loader loading for ever.
    m_pendingReply = vaxon::web::get(*m_networkManager, request, ReleaseRequestersImpl::lookupLimits());
    vaxon::web::enforceAnswerLimit(m_pendingReply);
    if (m_loadTimeout) {
        SPDLOG_INFO("Starting timeout timer with value: {} ms", m_loadTimeout->count());
        m_timeoutTimer.start(*m_loadTimeout);
    }
    connect(m_pendingReply, &QNetworkReply::finished, this, &ChannelReleaseMetaLoader::firmwareMetaFetched);
}

void ChannelReleaseMetaLoader::fail(const Error &error)
{
    m_loadInProgress = false;
    emit loadInProgressChanged();
    emit metadataLoadFailed(error);
    emit metadataLoadFinished();
}

void ChannelReleaseMetaLoader::firmwareMetaFetched()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{}::firmwareMetaFetched called", m_kind.className);
    // The timer is stopped first, so a time-out cannot fire after the answer is handled.
    m_timeoutTimer.stop();
    QNetworkReply *reply = m_pendingReply;
    if (!reply)
        return;
    // This is checked before the error code, so an oversized answer is reported as malformed
    // whatever error the reply carries.
    if (vaxon::web::answerTooLarge(reply)) {
        dropReply(false);
        fail(Error(VaxonErrorCodes::VaxonError::GeneralError,
                   QCoreApplication::translate(m_kind.className, "Malformed response from server"),
                   QStringLiteral("the answer is larger than %1 bytes").arg(vaxon::web::DefaultAnswerLimit)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString errorText = reply->errorString();
        SPDLOG_ERROR("Network request failed: {}, reply = {}", errorText, vaxon::web::bodyForLog(reply->readAll()));
        dropReply(false);
        fail(Error(VaxonErrorCodes::VaxonError::NetworkError, errorText, QString()));
        return;
    }
    // The body is read before dropReply, which only schedules the reply's deletion.
    const QByteArray body = reply->readAll();
    SPDLOG_INFO("Received {} metadata response: {}", m_kind.subject, vaxon::web::bodyForLog(body));
    dropReply(false);
    QString problem;
    std::optional<FirmwareMeta> release = channelanswers::readReleaseAnswer(body, &problem);
    if (!release) {
        // A success answer that is no release object is a failure like any
        // other, not an empty release.
        SPDLOG_ERROR("Malformed {} metadata response: {}", m_kind.subject, problem);
        fail(Error(VaxonErrorCodes::VaxonError::GeneralError,
                   QCoreApplication::translate(m_kind.className, "Malformed response from server"), problem));
        return;
    }
    SPDLOG_INFO("Channel = {}", m_channelName);
    SPDLOG_INFO("{} metadata = {}", m_kind.capitalSubject, *release);
    SPDLOG_INFO("New {} metadata received, updating and emitting signals", m_kind.subject);
    // The release is stored and versionDataChanged emitted before loadInProgress drops, so a
    // listener of loadInProgressChanged already sees the new version.
    m_metadata = std::move(release);
    emit versionDataChanged();
    m_loadInProgress = false;
    emit loadInProgressChanged();
    SPDLOG_INFO("Emitting metadataLoadFinished signal");
    emit metadataLoadFinished();
}

void ChannelReleaseMetaLoader::loadTimedOut()
{
    SPDLOG_ERROR("{}", m_kind.timeoutLog);
    // The timed-out request is detached, so its late answer cannot replace the time-out failure.
    dropReply(false);
    fail(Error(VaxonErrorCodes::VaxonError::NetworkError, QCoreApplication::translate(m_kind.className, "Timed out"),
               QString()));
}
