/*
 * Builds a support request from a description, tags, logs, ring logs and files, then sends it in
 * two phases. upload() serializes the request JSON once and posts it to /api/requests. The answer
 * yields a request key. Each queued attachment is then posted as a multipart form to that key's
 * attachments path, one reply in flight at a time. A queued item is popped only after its own
 * upload succeeds, so on failure the pending request stays intact and a later upload() resumes
 * with the first unsent attachment. An upload ticket, bumped by cancel and reset, invalidates
 * callbacks still waiting for the network, and progress is derived from declared byte sizes.
 */
#include "webservice/reportissuewebservice.h"

#include "logging.h"
#include "ringbluetooth.h"
#include "settings.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/onlinegate.h"
#include "webservice/webrequest.h"

#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

namespace {

QString supportServiceDefault()
{
    return Settings::serviceBaseUrl(ReportIssueWebService::SupportServiceVariable,
                                    QStringLiteral("https://support.pendravale.com"));
}

} // namespace

// ---------------------------------------------------------------- interface

void ReportIssueWebServiceInterface::setLastError(const Error &error)
{
    // Both setters notify only when the stored value actually changes.
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void ReportIssueWebServiceInterface::setBaseUrl(const QString &url)
{
    if (m_baseUrl == url)
        return;
    m_baseUrl = url;
    emit baseUrlChanged();
}

// ---------------------------------------------------------------- proxy device

ProxyReadOnlyIODevice::ProxyReadOnlyIODevice(QIODevice *source, QObject *parent)
    : QIODevice(parent)
    , m_source(source)
{
}

bool ProxyReadOnlyIODevice::isSequential() const { return m_source ? m_source->isSequential() : false; }
qint64 ProxyReadOnlyIODevice::pos() const { return m_source ? m_source->pos() : 0; }
qint64 ProxyReadOnlyIODevice::size() const { return m_source ? m_source->size() : 0; }
bool ProxyReadOnlyIODevice::seek(qint64 position)
{
    if (!m_source)
        return false;
    // The base class seek keeps this device's own position in step with the source before the
    // source itself is moved.
    QIODevice::seek(position);
    return m_source->seek(position);
}
bool ProxyReadOnlyIODevice::atEnd() const { return m_source ? m_source->atEnd() : true; }
bool ProxyReadOnlyIODevice::reset()
{
    if (!m_source)
        return true;
    QIODevice::reset();
    return m_source->reset();
}
qint64 ProxyReadOnlyIODevice::bytesAvailable() const { return m_source ? m_source->bytesAvailable() : 0; }
qint64 ProxyReadOnlyIODevice::bytesToWrite() const { return m_source ? m_source->bytesToWrite() : 0; }
bool ProxyReadOnlyIODevice::canReadLine() const { return m_source ? m_source->canReadLine() : false; }
bool ProxyReadOnlyIODevice::waitForReadyRead(int msecs) { return m_source ? m_source->waitForReadyRead(msecs) : false; }
bool ProxyReadOnlyIODevice::waitForBytesWritten(int msecs)
{
    return m_source ? m_source->waitForBytesWritten(msecs) : false;
}
// Reads are forwarded unchanged, so the proxy never buffers or owns the source; deleting the proxy
// leaves the queued device alive.
qint64 ProxyReadOnlyIODevice::readData(char *data, qint64 maxSize) { return m_source ? m_source->read(data, maxSize) : -1; }
qint64 ProxyReadOnlyIODevice::readLineData(char *data, qint64 maxSize)
{
    return m_source ? m_source->readLine(data, maxSize) : -1;
}
// Read-only: every write fails.
qint64 ProxyReadOnlyIODevice::writeData(const char *, qint64) { return -1; }

// ---------------------------------------------------------------- request creator

namespace ReportIssueRequestCreator {

QByteArray createRequestJSON(const PendingSupportRequest &pending, const QString &email, const QString &deviceUuid,
                             const QString &userUuid)
{
    QJsonObject tags;
    // Caller tags are copied first, so a caller tag named email is replaced when an e-mail address
    // is given.
    for (auto tag = pending.tags.cbegin(); tag != pending.tags.cend(); ++tag)
        tags.insert(tag.key(), tag.value());
    if (!email.isEmpty())
        tags.insert("email", email);

    QString mac;
    QString firmware;
    // The MAC and firmware start from the newest ring log, and a non-empty override replaces
    // either one. Firmware is reported only alongside a MAC that passes validation; an invalid MAC
    // drops both.
    if (pending.newestRingLog) {
        mac = QString::fromUtf8(pending.newestRingLog->ringSerial());
        firmware = QString::fromUtf8(pending.newestRingLog->firmwareRevision());
    }
    if (pending.macOverride && !pending.macOverride->isEmpty())
        mac = *pending.macOverride;
    if (pending.firmwareOverride && !pending.firmwareOverride->isEmpty())
        firmware = *pending.firmwareOverride;
    if (vaxon::Bluetooth::isMacAddressValid(mac)) {
        tags.insert("mac", mac);
        if (!firmware.isEmpty())
            tags.insert("firmwareVersion", firmware);
    }
    tags.insert("software", deviceUuid);
    if (!userUuid.isEmpty())
        tags.insert("user", userUuid);

    // The title takes the "title" tag, or an empty string when it is absent, plus the device UUID.
    const QJsonObject request{
        {"description", pending.description},
        {"title", QStringLiteral("%1: Problem in software %2 :'(").arg(pending.tags.value("title"), deviceUuid)},
        {"tags", tags}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

} // namespace ReportIssueRequestCreator

// ---------------------------------------------------------------- service

ReportIssueWebService::ReportIssueWebService(std::shared_ptr<DashboardPropertyProviderInterface> accountStore,
                                             std::shared_ptr<QNetworkAccessManager> manager, QObject *parent)
    : ReportIssueWebServiceInterface(parent)
    , m_manager(std::move(manager))
    , m_accountStore(std::move(accountStore))
{
    // The base URL comes from settings, with a built-in fallback when none is configured.
    setBaseUrl(supportServiceDefault());
}

ReportIssueWebService::~ReportIssueWebService()
{
    // Detaches and aborts any in-flight reply, so its finished signal cannot reach this object
    // after destruction.
    clearPendingReply();
}

bool ReportIssueWebService::isUploading() const
{
    return m_state == UploadState::CreatingRequest || m_state == UploadState::UploadingAttachments;
}

void ReportIssueWebService::setDescription(QString description)
{
    m_pending.description = std::move(description);
}

void ReportIssueWebService::setTags(QMap<QString, QString> tags)
{
    m_pending.tags = std::move(tags);
}

void ReportIssueWebService::setFirmwareVersion(QString version)
{
    m_pending.firmwareOverride = std::move(version);
}

void ReportIssueWebService::setRingMac(QString mac)
{
    // An invalid MAC is only logged, and any earlier valid override stays in place.
    if (vaxon::Bluetooth::isMacAddressValid(mac)) {
        SPDLOG_INFO("MAC string {} is valid", mac);
        m_pending.macOverride = std::move(mac);
    } else {
        SPDLOG_WARN("MAC String {} is not valid", mac);
    }
}

void ReportIssueWebService::setEmail(QString email)
{
    // setValue removes a binding and notifies only on a change.
    m_email.setValue(std::move(email));
}

void ReportIssueWebService::setIssueId(const QString &id)
{
    m_issueId.setValue(id);
}

void ReportIssueWebService::addLogs(QByteArray logs)
{
    const qint64 size = logs.size();
    // The counter is pre-incremented, so the first log is logs_1.txt. The size is read before the
    // bytes are moved into the queue.
    m_pending.queue.push_back({QStringLiteral("logs_%1.txt").arg(++m_pending.logsCounter), std::move(logs), size});
}

void ReportIssueWebService::addRingLog(RingLogRecord record)
{
    const int n = ++m_pending.ringLogCounter;
    const QString serial = QString::fromUtf8(record.ringSerial()).replace('*', 'x');
    const QString firmware = QString::fromUtf8(record.firmwareRevision());
    const QByteArray raw = record.logContents();
    // arg(n) fills %1 first, then serial and firmware fill %2 and %3. For example, n=2, serial
    // AB*1 and firmware 3.0 give raw_logs_ABx1_3.0_2.dat. A translated log shares the same number.
    m_pending.queue.push_back({QStringLiteral("raw_logs_%2_%3_%1.dat").arg(n).arg(serial, firmware), raw, raw.size()});
    const QByteArray translated = record.translatedLog();
    if (!translated.isEmpty()) {
        m_pending.queue.push_back(
            {QStringLiteral("translated_logs_%2_%3_%1.txt").arg(n).arg(serial, firmware), translated, translated.size()});
    }
    // Only a strictly later creation time replaces the stored record, so on a tie the first record
    // added is kept.
    if (!m_pending.newestRingLog || record.created > m_pending.newestRingLog->created)
        m_pending.newestRingLog = std::move(record);
}

void ReportIssueWebService::addFile(QString path, std::unique_ptr<QIODevice> device)
{
    QString name = QFileInfo(path).fileName();
    // A repeated file name is replaced by a random UUID plus the full suffix; for example, a
    // second report.tar.gz becomes <uuid>.tar.gz. Only names added here are tracked.
    if (m_pending.usedNames.contains(name))
        name = QUuid::createUuid().toString(QUuid::WithoutBraces) + '.' + QFileInfo(name).completeSuffix();
    m_pending.usedNames.insert(name);
    // The size is taken once, at queue time, and later feeds the total and the per-item progress;
    // a null device counts as zero bytes.
    const qint64 size = device ? device->size() : 0;
    m_pending.queue.push_back({name, std::move(device), size});
}

void ReportIssueWebService::upload()
{
    SPDLOG_DEBUG("ReportIssueWebService::upload");
    // One report makes one request: a second press while it runs, or while
    // it waits for the network, adds nothing.
    if (isUploading()) {
        SPDLOG_WARN("Support request already on its way; upload not started again");
        return;
    }
    // The body is built only once per pending request, so a retry after a failure resends the same
    // JSON even if setters ran in between.
    if (m_pending.body.isEmpty())
        createRequestFormData();
    recomputeProgress();
    // Once the request exists, a retry skips creation and resumes with the attachment at the front
    // of the queue.
    if (m_pending.requestCreated) {
        m_state = UploadState::UploadingAttachments;
        emit uploadingChanged();
        uploadNextFile();
    } else {
        createInitialRequestForm();
    }
}

void ReportIssueWebService::createRequestFormData()
{
    m_pending.body = ReportIssueRequestCreator::createRequestJSON(
        m_pending, email(), m_accountStore ? m_accountStore->deviceUUID() : QString(), userUuid());
    // The total covers the JSON body plus every queued item. For example, a 300-byte body and a
    // 700-byte log give a total of 1000.
    qint64 total = m_pending.body.size();
    for (const auto &item : m_pending.queue)
        total += item.size;
    m_pending.totalBytes = total;
}

void ReportIssueWebService::createInitialRequestForm()
{
    SPDLOG_DEBUG("ReportIssueWebService::createInitialRequestForm");
    // Waiting for the network counts as creating the request: a cancel or a
    // reset meanwhile ends the wait, and the request never goes.
    m_state = UploadState::CreatingRequest;
    // The QPointer, the ticket and the state check make the deferred call a no-op if the service
    // has been destroyed, cancelled or reset, or if a reply already started meanwhile.
    const bool deferred = vaxon::web::deferUntilOnline(this, [self = QPointer(this), ticket = m_uploadTicket] {
        if (self && self->m_uploadTicket == ticket && self->m_state == UploadState::CreatingRequest
            && !self->m_pendingReply)
            self->createInitialRequestForm();
    });
    if (deferred)
        return;
    QUrl url(baseUrl());
    url.setPath(QStringLiteral("/api/requests"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    decorate(request);
    // The request holds the user's e-mail and description: the log shows
    // only their lengths.
    SPDLOG_INFO("JSON = {}", vaxon::web::bodyForLog(m_pending.body));
    QNetworkReply *reply = vaxon::web::post(*m_manager, request, m_pending.body, m_limits);
    m_pendingReply = reply;
    // The declared size is the body length, which createRequestFormData already counted in the
    // total.
    connectReply(reply, m_pending.body.size());
}

void ReportIssueWebService::uploadNextFile()
{
    SPDLOG_DEBUG("ReportIssueWebService::uploadNextFile");
    // The deferral check comes before the empty-queue check, so even the final completion step
    // waits until the device is online.
    const bool deferred = vaxon::web::deferUntilOnline(this, [self = QPointer(this), ticket = m_uploadTicket] {
        if (self && self->m_uploadTicket == ticket && self->m_state == UploadState::UploadingAttachments
            && !self->m_pendingReply)
            self->uploadNextFile();
    });
    if (deferred)
        return;
    if (m_pending.queue.empty()) {
        allUploadItemsFinished();
        return;
    }
    ReportIssueUploadItem &item = m_pending.queue.front();
    QUrl url(baseUrl());
    // The key comes from the server: one path segment, never path syntax.
    url.setPath(QStringLiteral("/api/requests/%1/attachments")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_pending.requestKey))),
                QUrl::TolerantMode);
    SPDLOG_DEBUG("Upload URL {} file={}", url.toString(), item.fileName);
    QNetworkRequest request(url);
    decorate(request);

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"file\"; filename=\""
                          + ReportIssueRequestCreator::sanitizedFileName(item.fileName).toUtf8() + '"');
    part.setRawHeader("Content-Type", "application/octet-stream");
    if (auto *device = std::get_if<std::unique_ptr<QIODevice>>(&item.content)) {
        QIODevice *source = device->get();
        // Rewinding lets a retried attachment resend from its first byte.
        if (source)
            source->seek(0);
        // The proxy is parented to the multipart so it is deleted with it, while the source device
        // stays owned by the queue item.
        auto *proxy = new ProxyReadOnlyIODevice(source, multipart);
        proxy->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        part.setBodyDevice(proxy);
    } else {
        part.setBody(std::get<QByteArray>(item.content));
    }
    multipart->append(part);
    QNetworkReply *reply = vaxon::web::post(*m_manager, request, multipart, m_limits);
    // Reparenting the multipart to the reply deletes the multipart, and with it the proxy, when
    // the reply is deleted.
    multipart->setParent(reply);
    m_pendingReply = reply;
    connectReply(reply, item.size);
}

void ReportIssueWebService::connectReply(QNetworkReply *reply, qint64 declaredSize)
{
    connect(reply, &QNetworkReply::finished, this, &ReportIssueWebService::replyFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReportIssueWebService::replyUploadProgress);
    // Each new reply starts its own item's progress from zero, counted against the size declared
    // for it.
    m_pending.currentSent = 0;
    m_pending.currentTotal = declaredSize;
}

void ReportIssueWebService::replyUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // Reports with zero sent or zero total are ignored.
    if (bytesSent == 0 || bytesTotal == 0)
        return;
    SPDLOG_DEBUG("bytesSent={} bytesTotal={}", bytesSent, bytesTotal);
    // Bytes on the wire include the multipart headers and boundaries, so bytesSent can exceed the
    // item's declared size. Clamping keeps one item from counting for more than its share.
    m_pending.currentSent = std::min(m_pending.currentTotal, bytesSent);
    recomputeProgress();
}

void ReportIssueWebService::replyFinished()
{
    SPDLOG_INFO("{}", "replyFinished");
    // Each answer belongs to its own request: one of an earlier, abandoned
    // request never counts for the current one.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Only the reply currently stored counts. Stale replies are still scheduled for deletion so
    // they are not leaked.
    if (!reply || reply != m_pendingReply) {
        SPDLOG_WARN("Answer of a request no longer waited for ignored");
        if (reply)
            reply->deleteLater();
        return;
    }
    m_pendingReply = nullptr;
    // deleteLater only schedules deletion, so the reply can still be read below.
    reply->deleteLater();
    m_lastHttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (vaxon::web::answerTooLarge(reply)) {
        m_errorReason.setValue(QString());
        replyFailedWithError(
            Error(VaxonError::GeneralError, tr("Malformed response from server"), vaxon::web::tooLargeDetail(reply)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString errorText = reply->errorString();
        const QByteArray body = reply->readAll();
        // A refusal may quote the report's e-mail and description in any
        // shape: the log shows the failure and the answer's shape only.
        SPDLOG_ERROR("Server error {}/{} - {}", vaxon::web::replyErrorForLog(reply), int(reply->error()),
                     vaxon::web::answerForLog(body));
        Error error(VaxonError::NetworkError, errorText, {});
        const QJsonDocument document = QJsonDocument::fromJson(body);
        SPDLOG_INFO("Response JSON parsed");
        const QJsonValue message = document.object().value("Message");
        // The error reason becomes the server's Message string when the body is a JSON object with
        // one, and otherwise the raw body text.
        if (document.isObject() && message.isString())
            m_errorReason.setValue(tr("Server replied: %1").arg(message.toString()));
        else
            m_errorReason.setValue(QString::fromUtf8(body));
        replyFailedWithError(error);
        return;
    }
    m_errorReason.setValue(QString());
    setLastError(Error());
    const QByteArray body = reply->readAll();
    // Completed bytes grow by the declared size of the finished item, not by the bytes actually
    // reported sent.
    m_pending.bytesDone += m_pending.currentTotal;
    m_pending.currentSent = m_pending.currentTotal = 0;
    recomputeProgress();
    SPDLOG_INFO("Response JSON is {}", vaxon::web::answerForLog(body));
    if (m_state == UploadState::CreatingRequest) {
        const auto parsed = ReportIssueRequestCreator::parseResponseJSON(body);
        if (const auto *error = std::get_if<Error>(&parsed)) {
            replyFailedWithError(*error);
            return;
        }
        const auto &response = std::get<SupportRequestResponse>(parsed);
        SPDLOG_DEBUG("Support request ID is {} Issue ID is {}", response.requestKey, response.issueId);
        // The state changes before uploadNextFile runs, so a deferred call's state check accepts
        // the new phase.
        m_state = UploadState::UploadingAttachments;
        m_pending.requestKey = response.requestKey;
        m_pending.requestCreated = true;
        setIssueId(response.issueId);
        uploadNextFile();
        return;
    }
    // The front item is removed only after its own upload succeeds; a failed item stays at the
    // front for the next upload().
    if (!m_pending.queue.empty())
        m_pending.queue.pop_front();
    uploadNextFile();
}

void ReportIssueWebService::replyFailedWithError(const Error &error)
{
    SPDLOG_ERROR("Reply failed with reason {}", error.text());
    // Everything pending is kept, so upload() can retry from the point where this failure
    // occurred.
    m_state = UploadState::Failed;
    m_pending.currentSent = m_pending.currentTotal = 0;
    recomputeProgress();
    SPDLOG_INFO("Notify failure");
    setLastError(error);
    emit uploadingChanged();
    emit uploadFailed(error);
}

void ReportIssueWebService::allUploadItemsFinished()
{
    SPDLOG_DEBUG("All support request items uploaded");
    m_state = UploadState::Idle;
    // The pending request is cleared, but the issue ID is kept.
    m_pending = PendingSupportRequest();
    setUploadProgress(1.0f);
    emit uploadingChanged();
    emit uploadFinished(true);
}

void ReportIssueWebService::cancelUpload()
{
    SPDLOG_DEBUG("ReportIssueWebService::cancelUpload");
    // Bumping the ticket stops any deferred creation or upload call from running later.
    ++m_uploadTicket;
    switch (m_state) {
    case UploadState::CreatingRequest:
    case UploadState::UploadingAttachments:
        // With a reply in flight, the pending request is kept and the service ends up Failed; a
        // second cancel then discards it.
        if (m_pendingReply) {
            // Ends through replyFinished with the cancellation error.
            m_pendingReply->abort();
            return;
        }
        m_pending = PendingSupportRequest();
        setIssueId(QString());
        m_state = UploadState::Idle;
        setUploadProgress(0);
        emit uploadingChanged();
        return;
    case UploadState::Failed:
        // Already not uploading, so uploadingChanged is not emitted and the progress value is left
        // as it was.
        m_pending = PendingSupportRequest();
        setIssueId(QString());
        m_state = UploadState::Idle;
        return;
    case UploadState::Idle:
        return;
    }
}

void ReportIssueWebService::reset()
{
    ++m_uploadTicket;
    setIssueId(QString());
    m_errorReason.setValue(QString());
    m_email.setValue(QString());
    setLastError(Error());
    setUploadProgress(0);
    // Queued logs and files are dropped in every state: a report that was
    // reset must not carry the previous one's attachments.
    const bool wasBusy = m_state != UploadState::Idle;
    clearPendingReply();
    m_state = UploadState::Idle;
    m_pending = PendingSupportRequest();
    if (wasBusy)
        emit uploadingChanged();
}

void ReportIssueWebService::clearPendingReply()
{
    if (QNetworkReply *reply = m_pendingReply) {
        m_pendingReply = nullptr;
        // Disconnecting before abort stops the abort from reaching replyFinished and marking the
        // service Failed.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void ReportIssueWebService::recomputeProgress()
{
    const qint64 done = m_pending.currentSent + m_pending.bytesDone;
    if (done == 0 || m_pending.totalBytes <= 0) {
        setUploadProgress(0);
        return;
    }
    // The ratio is computed as whole hundredths-steps and then inverted. For example, total 1000
    // and done 250 give steps 400 and progress 0.25. If done exceeds 100 times the total, steps
    // becomes 0 and progress is 1.
    const qint64 steps = m_pending.totalBytes * 100 / done;
    setUploadProgress(steps > 0 ? float(100.0 / double(steps)) : 1.0f);
}

void ReportIssueWebService::setUploadProgress(float value)
{
    // An exact float comparison means only a different value notifies.
    if (m_uploadProgress == value)
        return;
    m_uploadProgress = value;
    emit uploadProgressChanged();
}

void ReportIssueWebService::decorate(QNetworkRequest &request) const
{
    // Without an account store, the request is sent without the store's added headers.
    if (m_accountStore)
        m_accountStore->decorateRequest(request);
}

QString ReportIssueWebService::userUuid() const
{
    // With no account store this is empty, and the request JSON then omits the user tag.
    return m_accountStore ? m_accountStore->userUUID() : QString();
}
