#include "webservice/webrequest.h"

#include "logging.h"
#include "webservice/answerlimit.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace vaxon::web {

namespace {

// Where a request carries its deadline (milliseconds) until it is sent.
constexpr auto DeadlineAttribute = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 71);
// Where a request carries its no-data limit (milliseconds): Qt's own transfer
// timeout counts only bytes received, so it is never left on the request.
constexpr auto NoDataAttribute = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 72);
// Set on a request that carries nothing of the user's (markPublic).
constexpr auto PublicAttribute = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 73);

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the request itself carries credentials (cookies from the jar are
// added per host, and never go to another one).
bool carriesCredentials(const QNetworkRequest &request)
{
    return request.hasRawHeader("Authorization") || request.hasRawHeader("Proxy-Authorization")
        || request.hasRawHeader("Cookie") || !request.url().userInfo().isEmpty();
}

// A GET marked public and without credentials follows redirects as Qt's
// default policy does (never from https to http).
void followPublicRedirects(QNetworkRequest &request)
{
    if (request.attribute(PublicAttribute).toBool() && !carriesCredentials(request))
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Only this much of a body is looked at for the log: a field cut at its end
// still shows as cut, and a large answer is never scanned whole.
constexpr qsizetype ScannedBodyBytes = 4 * LoggedBodyLimit;

// Whether a JSON member of that name holds personal or secret data.
bool isPrivateField(const QString &name)
{
    QString key = name.toLower();
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    static const QStringList exact{QStringLiteral("mail"),     QStringLiteral("description"), QStringLiteral("login"),
                                   QStringLiteral("user"),     QStringLiteral("pin"),         QStringLiteral("phone"),
                                   QStringLiteral("cookie"),   QStringLiteral("authorization")};
    // Plain "name" names releases, channels and models in the services'
    // answers; the names of people come with a qualifier (firstName, userName).
    static const QStringList endings{QStringLiteral("email"),  QStringLiteral("password"), QStringLiteral("passwd"),
                                     QStringLiteral("token"),  QStringLiteral("secret"),   QStringLiteral("credential"),
                                     QStringLiteral("name")};
    if (exact.contains(key))
        return true;
    // E-mail addresses, phone numbers, a user's ids and keys of any kind,
    // however the member is named (emailAddress, phoneNumber, userId, apiKey).
    if (key.contains(QLatin1String("mail")) || key.contains(QLatin1String("phone"))
        || key.startsWith(QLatin1String("user")) || (key.endsWith(QLatin1String("key")) && key != QLatin1String("key")))
        return true;
    for (const QString &ending : endings) {
        if (key.endsWith(ending) && key != QLatin1String("name"))
            return true;
    }
    return false;
}

// Replaces the value of each private member with its length. Works on a cut
// text as well: a string value running to the end is still replaced.
QString withoutPrivateValues(const QString &text)
{
    static const QRegularExpression member(
        QStringLiteral(R"re("([^"\\]{1,64})"\s*:\s*("((?:[^"\\]|\\.)*)(?:"|\\?$)|-?[0-9][0-9.eE+-]*|true|false))re"));
    QString result;
    qsizetype from = 0;
    for (auto it = member.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isPrivateField(match.captured(1)))
            continue;
        const bool isText = match.captured(2).startsWith(QLatin1Char('"'));
        const qsizetype length = isText ? match.capturedLength(3) : match.capturedLength(2);
        result += QStringView(text).mid(from, match.capturedStart(2) - from);
        result += QStringLiteral("\"(%1 chars)\"").arg(length);
        from = match.capturedEnd(2);
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

void applyRequestPolicy(QNetworkRequest &request, const RequestLimits &limits)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!request.attribute(NoDataAttribute).isValid()) {
        const qint64 own = request.transferTimeout();
        request.setAttribute(NoDataAttribute, own > 0 ? own : qint64(limits.noData.count()));
    }
    request.setTransferTimeout(0); // NoDataWatch keeps the limit, both ways
    if (!request.attribute(DeadlineAttribute).isValid())
        request.setAttribute(DeadlineAttribute, qint64(limits.deadline.count()));
}

void markPublic(QNetworkRequest &request)
{
    request.setAttribute(PublicAttribute, true);
}

NoDataWatch::NoDataWatch(QNetworkReply *reply, std::chrono::milliseconds limit)
    : QTimer(reply)
    , m_reply(reply)
    , m_limit(limit)
    , m_clock(steadyMilliseconds)
{
    setObjectName(QString::fromLatin1(NoDataTimerName));
    setSingleShot(true);
    m_lastMoved = m_clock();
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (sent != std::exchange(m_sent, sent))
            moved();
        if (total > 0 && sent >= total)
            m_bodyHandedOver = true;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received != std::exchange(m_received, received)) {
            m_answerBegun = true;
            moved();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_answerBegun = true;
        moved();
    });
    // A redirect within the origin sends the body again, from its start.
    connect(reply, &QNetworkReply::redirected, this, [this] {
        m_bodyHandedOver = false;
        m_answerBegun = false;
        m_sent = 0;
        m_received = 0;
        moved();
    });
    connect(reply, &QNetworkReply::finished, this, &QTimer::stop);
    connect(this, &QTimer::timeout, this, &NoDataWatch::check);
    // Progress only notes the time; the timer looks again when the limit
    // would have passed.
    start(m_limit);
}

void NoDataWatch::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_lastMoved = m_clock();
}

void NoDataWatch::moved()
{
    m_lastMoved = m_clock();
}

bool NoDataWatch::awaitsAnswerWithinDeadline() const
{
    if (!m_bodyHandedOver || m_answerBegun)
        return false;
    const auto *deadline = m_reply->findChild<QTimer *>(QString::fromLatin1(DeadlineTimerName),
                                                        Qt::FindDirectChildrenOnly);
    return deadline && deadline->isActive();
}

void NoDataWatch::check()
{
    if (!m_reply->isRunning())
        return;
    // What the socket still holds drains unseen: only the deadline ends
    // this wait. The silence counts again from the answer's first byte.
    if (awaitsAnswerWithinDeadline()) {
        start(m_limit);
        return;
    }
    const qint64 silent = m_clock() - m_lastMoved;
    if (silent < m_limit.count()) {
        start(std::chrono::milliseconds(m_limit.count() - silent));
        return;
    }
    SPDLOG_WARN("Request to {} moved no data either way for {} ms; ending it", m_reply->url().host(),
                m_limit.count());
    m_reply->abort();
}

void armNoDataLimit(QNetworkReply *reply)
{
    if (!reply || reply->isFinished())
        return;
    const qint64 limitMs = reply->request().attribute(NoDataAttribute).toLongLong();
    if (limitMs > 0)
        new NoDataWatch(reply, std::chrono::milliseconds(limitMs));
}

void armDeadline(QNetworkReply *reply)
{
    if (!reply || reply->isFinished())
        return;
    const qint64 deadlineMs = reply->request().attribute(DeadlineAttribute).toLongLong();
    if (deadlineMs <= 0)
        return;
    auto *timer = new QTimer(reply);
    timer->setObjectName(QString::fromLatin1(DeadlineTimerName));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, deadlineMs] {
        if (!reply->isRunning())
            return;
        SPDLOG_WARN("Request to {} not finished after {} ms; ending it", reply->url().host(), deadlineMs);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(std::chrono::milliseconds(deadlineMs));
}

QNetworkReply *get(QNetworkAccessManager &manager, QNetworkRequest request, const RequestLimits &limits)
{
    applyRequestPolicy(request, limits);
    followPublicRedirects(request);
    QNetworkReply *reply = manager.get(request);
    enforceAnswerLimit(reply);
    armNoDataLimit(reply);
    armDeadline(reply);
    return reply;
}

QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &body,
                    const RequestLimits &limits)
{
    applyRequestPolicy(request, limits);
    QNetworkReply *reply = manager.post(request, body);
    enforceAnswerLimit(reply);
    armNoDataLimit(reply);
    armDeadline(reply);
    return reply;
}

QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, QHttpMultiPart *body,
                    const RequestLimits &limits)
{
    applyRequestPolicy(request, limits);
    QNetworkReply *reply = manager.post(request, body);
    enforceAnswerLimit(reply);
    armNoDataLimit(reply);
    armDeadline(reply);
    return reply;
}

std::string bodyForLog(const QByteArray &body)
{
    const QString scanned = withoutPrivateValues(QString::fromUtf8(body.left(ScannedBodyBytes)));
    if (body.size() <= ScannedBodyBytes && scanned.size() <= LoggedBodyLimit)
        return scanned.toStdString();
    return QStringLiteral("%1… [%2 bytes]").arg(scanned.left(LoggedBodyLimit)).arg(body.size()).toStdString();
}

} // namespace vaxon::web
