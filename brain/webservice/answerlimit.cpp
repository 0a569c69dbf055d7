#include "webservice/answerlimit.h"

#include "logging.h"

#include <QNetworkReply>

namespace vaxon::web {

namespace {

constexpr const char *tooLargeProperty = "vaxonAnswerTooLarge";
constexpr const char *watchedProperty = "vaxonAnswerLimitWatched";
// What the client already read of the answer through readAnswer().
constexpr const char *readProperty = "vaxonAnswerRead";
// How far past the limit Qt's HTTP thread may read ahead of the reply: it
// reads up to 128 KiB at a time, and stops short of a full read buffer by up
// to one such read; past the limit by two, an answer over the limit always
// shows in the reply before Qt stops.
constexpr qint64 ReadAhead = 256 * 1024;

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

// All the reply took in of its answer: what its client read, and what it holds.
qint64 takenIn(const QNetworkReply *reply)
{
    return reply->property(readProperty).toLongLong() + reply->bytesAvailable();
}

// Hands the reply's read buffer size to Qt's HTTP thread again. That thread
// learns it only from a change made after it took the request: a GET is taken
// as the reply is made, a request with a body on a later pass of the event
// loop, and the request that follows a redirect later again.
void handOverReadBuffer(QNetworkReply *reply)
{
    reply->setReadBufferSize(reply->readBufferSize());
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
    if (!reply)
        return;
    const qint64 limit = answerLimit(reply->request());
    // Without a read buffer Qt's HTTP thread reads the whole answer ahead of
    // this thread, however large and however long this thread is busy. A
    // buffer a little larger than the limit stops it there: an answer within
    // the limit still comes whole, a larger one passes the limit in the
    // reply and is ended on readyRead below. Set first of all: Qt's thread
    // has a GET from within get() on, and reads its answer unbounded until
    // the size reaches it.
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(limit + ReadAhead);
    // The request layer watches every reply it sends; a client that still
    // asks for it adds no second watch.
    if (reply->property(watchedProperty).toBool())
        return;
    reply->setProperty(watchedProperty, true);
    // Queued after Qt's own start of the request, and of the one a redirect makes.
    QMetaObject::invokeMethod(reply, [reply] { handOverReadBuffer(reply); }, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply] {
        QMetaObject::invokeMethod(reply, [reply] { handOverReadBuffer(reply); }, Qt::QueuedConnection);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && length > limit)
            abortTooLarge(reply, limit, length);
    });
    // Each piece of the answer, as it comes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit] {
        if (const qint64 taken = takenIn(reply); taken > limit)
            abortTooLarge(reply, limit, taken);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            abortTooLarge(reply, limit, received);
    });
}

QByteArray readAnswer(QNetworkReply *reply, qint64 maxSize)
{
    const QByteArray piece = reply->read(maxSize);
    reply->setProperty(readProperty, reply->property(readProperty).toLongLong() + piece.size());
    return piece;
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
