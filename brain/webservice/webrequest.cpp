#include "webservice/webrequest.h"

#include "logging.h"
#include "webservice/answerlimit.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace vaxon::web {

namespace {

// Where a request carries its deadline (milliseconds) until it is sent.
constexpr auto DeadlineAttribute = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 71);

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
    if (request.transferTimeout() <= 0)
        request.setTransferTimeout(int(limits.noData.count()));
    if (!request.attribute(DeadlineAttribute).isValid())
        request.setAttribute(DeadlineAttribute, qint64(limits.deadline.count()));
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
    QNetworkReply *reply = manager.get(request);
    armDeadline(reply);
    enforceAnswerLimit(reply);
    return reply;
}

QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &body,
                    const RequestLimits &limits)
{
    applyRequestPolicy(request, limits);
    QNetworkReply *reply = manager.post(request, body);
    armDeadline(reply);
    enforceAnswerLimit(reply);
    return reply;
}

QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, QHttpMultiPart *body,
                    const RequestLimits &limits)
{
    applyRequestPolicy(request, limits);
    QNetworkReply *reply = manager.post(request, body);
    armDeadline(reply);
    enforceAnswerLimit(reply);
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
