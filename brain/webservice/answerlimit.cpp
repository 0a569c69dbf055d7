#include "webservice/answerlimit.h"

#include "logging.h"

#include <QNetworkReply>

namespace vaxon::web {

namespace {

constexpr const char *tooLargeProperty = "vaxonAnswerTooLarge";
constexpr const char *watchedProperty = "vaxonAnswerLimitWatched";

void abortTooLarge(QNetworkReply *reply, qint64 limit, qint64 size)
{
    // Also once the whole answer is in (it may all come at once): the handler
    // then still refuses it.
    if (reply->property(tooLargeProperty).toBool())
        return;
    SPDLOG_ERROR("Answer of {} holds {} bytes, more than its limit of {}; ending it", reply->url().host(), size,
                 limit);
    reply->setProperty(tooLargeProperty, true);
    reply->abort();
}

} // namespace

void setAnswerLimit(QNetworkRequest &request, qint64 bytes)
{
    request.setAttribute(AnswerLimitAttribute, bytes);
}

qint64 answerLimit(const QNetworkRequest &request)
{
    bool ok = false;
    const qint64 limit = request.attribute(AnswerLimitAttribute).toLongLong(&ok);
    return ok && limit > 0 ? limit : DefaultAnswerLimit;
}

void enforceAnswerLimit(QNetworkReply *reply)
{
    // The request layer watches every reply it sends; a client that still
    // asks for it adds no second watch.
    if (!reply || reply->property(watchedProperty).toBool())
        return;
    reply->setProperty(watchedProperty, true);
    const qint64 limit = answerLimit(reply->request());
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && length > limit)
            abortTooLarge(reply, limit, length);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            abortTooLarge(reply, limit, received);
    });
}

bool answerTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(tooLargeProperty).toBool();
}

QString tooLargeDetail(const QNetworkReply *reply)
{
    return QStringLiteral("the answer is larger than %1 bytes").arg(reply ? answerLimit(reply->request()) : 0);
}

} // namespace vaxon::web
