/*
 * Translates a ring's log through the log service and wraps one translation in a reply handle.
 * performTranslation builds a TranslationAsync and makes the translator its child. It wires the
 * translator's finished and failed signals, queued, to complete, binds the handle's progress to
 * the translator's and starts the request. The translator posts the raw log, maps upload to the
 * first half of progress and download to the second, and emits one result. complete, timedOut and
 * cancel all end in cancel, which deletes the translator, stops the timer, clears the callbacks
 * and drops the handle's hold on itself.
 */
#include "webservice/logtranslator.h"

#include "logging.h"
#include "settings.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/onlinegate.h"
#include "webservice/webrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// How many times the raw log's size its translation may hold: a record of a
// few bytes becomes a line with its time and level.
constexpr qint64 TranslationGrowthLimit = 16;

} // namespace

std::shared_ptr<AsyncReply> LogTranslatorInterface::performTranslation(const QByteArray &rawLogs,
                                                                       const QByteArray &firmwareRevision, Done done,
                                                                       const MakeTranslator &makeTranslator)
{
    auto reply = std::make_shared<TranslationAsync>();
    LogTranslatorInterface *translator = makeTranslator();
    // The handle owns the translator, so the translator goes when the handle does.
    translator->setParent(reply.get());
    reply->m_translator = translator;
    // Queued so that done always runs from the event loop, even if a translator emits during
    // translateLogs itself.
    connect(translator, &LogTranslatorInterface::finished, reply.get(), &TranslationAsync::p_finished,
            Qt::QueuedConnection);
    connect(translator, &LogTranslatorInterface::failed, reply.get(), &TranslationAsync::p_failed,
            Qt::QueuedConnection);
    reply->m_done = std::move(done);
    reply->issue(rawLogs, firmwareRevision);
    // Released in cancel, which every ending path reaches.
    reply->m_self = reply;
    return reply;
}

VaxonLogTranslatorInterface::VaxonLogTranslatorInterface(std::shared_ptr<QNetworkAccessManager> manager,
                                                         QObject *parent)
    : LogTranslatorInterface(parent)
    , m_manager(std::move(manager))
{
}

QString VaxonLogTranslatorInterface::serviceBase()
{
    return Settings::serviceBaseUrl(LogServiceVariable, QStringLiteral("https://logs.pendravale.com"))
           + QStringLiteral("/api/v1");
}

QUrl VaxonLogTranslatorInterface::translateUrl(const QByteArray &firmwareRevision)
{
    // The revision comes from the ring: one path segment, never path syntax.
    return QUrl::fromEncoded(serviceBase().toUtf8() + "/translate/"
                                 + QUrl::toPercentEncoding(QString::fromUtf8(firmwareRevision)),
                             QUrl::StrictMode);
}

void VaxonLogTranslatorInterface::translateLogs(const QByteArray rawLogs, const QByteArray firmwareRevision)
{
    // While requests are blocked, the call runs itself again later with copies of its arguments
    // unless the translator is gone by then; in that case nothing is sent now.
    const bool deferred = vaxon::web::deferUntilOnline(this, [self = QPointer(this), rawLogs, firmwareRevision] {
        if (self)
            self->translateLogs(rawLogs, firmwareRevision);
    });
    if (deferred)
        return;

    const QUrl url = translateUrl(firmwareRevision);
    SPDLOG_INFO("VaxonLogTranslatorInterface: Translate {} bytes with URL {}", rawLogs.size(), url.toString());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // The text grows with the log it translates (a line per record of a few
    // bytes): the limit grows with it, never below the default.
    vaxon::web::setAnswerLimit(request, std::max(vaxon::web::DefaultAnswerLimit,
                                                 TranslationGrowthLimit * qint64(rawLogs.size())));
    QNetworkReply *reply = vaxon::web::post(*m_manager, request, rawLogs, vaxon::web::TransferLimits);
    reply->setParent(this); // dies with the translator: a cancelled translation ends unheard
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 done, qint64 total) {
        // Upload fills progress from 0 to 0.5; when transferFraction gives no value, progress
        // stays as it is.
        if (const auto fraction = transferFraction(done, total))
            setProgress(0.5f * *fraction);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
        // Download fills progress from 0.5 to 1, capped at 1; for example, half downloaded gives
        // 0.75.
        if (const auto fraction = transferFraction(done, total))
            setProgress(std::min(0.5f + 0.5f * *fraction, 1.0f));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred so that the reply stays readable through the rest of this handler.
        reply->deleteLater();
        // Checked first so that a cut answer is reported as malformed, with its limit as detail,
        // rather than as a network error.
        if (vaxon::web::answerTooLarge(reply)) {
            emit failed(Error(VaxonError::GeneralError, tr("Malformed response from server"),
                              vaxon::web::tooLargeDetail(reply)));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            const QByteArray body = reply->readAll();
            SPDLOG_WARN("Log translation failed {} - {}", int(reply->error()), vaxon::web::answerForLog(body));
            emit failed(Error(VaxonError::NetworkError, tr("Network error: %1").arg(reply->errorString()),
                              QString::fromUtf8(body)));
            return;
        }
        setProgress(1.0f);
        const QByteArray body = reply->readAll();
        SPDLOG_INFO("Log translation OK. Got {} bytes", body.size());
        emit finished(body);
    });
}

TranslationAsync::TranslationAsync()
{
    m_timer.setSingleShot(true);
    m_timer.setObjectName(QStringLiteral("TranslationTimeoutTimer"));
    connect(&m_timer, &QTimer::timeout, this, &TranslationAsync::timedOut);
}

TranslationAsync::~TranslationAsync() = default;

void TranslationAsync::issue(const QByteArray &rawLogs, const QByteArray &firmwareRevision)
{
    QPointer<LogTranslatorInterface> translator = m_translator;
    // Progress follows the translator's while it lives and reads 0 once it is gone; cancel later
    // swaps this binding for a fixed value.
    bindableProgress().setBinding([translator] { return translator ? translator->bindableProgress().value() : 0.0f; });
    m_translator->translateLogs(rawLogs, firmwareRevision);
}

void TranslationAsync::p_finished(const QByteArray &text)
{
    complete(text);
}

void TranslationAsync::p_failed(const Error &error)
{
    complete(error);
}

void TranslationAsync::complete(std::variant<Error, QByteArray> result)
{
    // Keeps the handle alive to the end of this call, since cancel drops m_self, which may be its
    // last owner.
    const auto self = weak_from_this().lock();
    // done is taken out first, so a second finished or failed signal finds nothing to call.
    auto done = std::move(m_done);
    m_done = nullptr;
    setProgress(1.0f);
    cancel();
    // done runs last, after all cleanup, so it may start a new translation or drop the handle.
    if (done)
        done(std::move(result));
}

void TranslationAsync::timedOut()
{
    const auto self = weak_from_this().lock();
    // Copied because cancel clears the member.
    auto onTimeout = m_onTimeout;
    cancel();
    if (onTimeout)
        onTimeout();
}

void TranslationAsync::setTimeout(int seconds, std::function<void()> onTimeout)
{
    // As for every reply handle: zero or less arms nothing.
    if (seconds <= 0) {
        m_timer.stop();
        m_onTimeout = nullptr;
        return;
    }
    m_onTimeout = std::move(onTimeout);
    m_timer.start(std::chrono::seconds(seconds));
}

void TranslationAsync::cancel()
{
    // Keep the value, drop the binding to the translator that goes now.
    setProgress(progress());
    // For VaxonLogTranslatorInterface this also deletes its network reply, which is its child.
    delete m_translator.data();
    m_timer.stop();
    m_done = nullptr;
    m_onTimeout = nullptr;
    m_self.reset();
}
