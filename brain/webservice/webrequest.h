#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// How every request to the maker's services goes out, and how the clients
// write what they send and receive into the log.
namespace vaxon::web {

// The two limits of one request: it ends as a failure when nothing moves,
// neither sent nor received, for noData, and when it has not finished by
// deadline however steadily a slow server keeps trickling.
struct RequestLimits
{
    std::chrono::milliseconds noData;
    std::chrono::milliseconds deadline;
};

// A look-up with a small answer (releases, channels, sign-in, account,
// protected operations).
inline constexpr RequestLimits LookupLimits{std::chrono::seconds(30), std::chrono::seconds(30)};
// A request that carries a body the user waits for (a support request and its
// attachments, a log upload or translation): a slow link still gets through.
inline constexpr RequestLimits TransferLimits{std::chrono::seconds(60), std::chrono::minutes(10)};

// Object name of the timer that ends a reply at its deadline (a child of the reply).
inline constexpr const char *DeadlineTimerName = "requestDeadline";

// Redirects are followed only within the origin the request was sent to (so
// a body is never posted again to another host), and the request carries its
// limits. A no-data limit (its own, or Qt's transfer timeout set on it) or a
// deadline the request already carries wins over the one given here, so a
// client can set its own before the request reaches a shared sender.
void applyRequestPolicy(QNetworkRequest &request, const RequestLimits &limits);

// Marks a request that carries nothing of the user's (a release look-up, an
// image or blob download). Sent by get() without credentials, it follows
// redirects as Qt's default policy does: to another host or from http to
// https, never from https to http. A request with a body or credentials keeps
// its redirects within the origin asked, marked or not.
void markPublic(QNetworkRequest &request);

// Ends a reply on which nothing has moved, either way, for the no-data limit
// of its request: bytes sent count as much as bytes received, so a slow
// upload whose answer comes only at its end goes on. Bytes count as sent when
// Qt hands them to the socket; on a slow link the last megabytes of a body
// then wait in the kernel's buffers, out of sight, for longer than the limit.
// So once the whole body has been handed over, and until the answer begins,
// the wait is the reply's deadline's (armDeadline) alone; a reply without a
// deadline keeps the no-data limit. A child of the reply, named
// NoDataTimerName; the reply is aborted, and the handler of its finished
// signal sees the failure as for any other transfer error.
class NoDataWatch : public QTimer
{
    Q_OBJECT
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    NoDataWatch(QNetworkReply *reply, std::chrono::milliseconds limit);

    // Reads the time from `clock` from now on; the silence counts from now.
    void setClock(Clock clock);

private:
    void moved();
    void check();

    bool awaitsAnswerWithinDeadline() const;

    QNetworkReply *m_reply;
    std::chrono::milliseconds m_limit;
    Clock m_clock;
    qint64 m_lastMoved = 0;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    // Both cleared by a redirect, which sends the body again.
    bool m_bodyHandedOver = false;
    bool m_answerBegun = false;
};

// Object name of the NoDataWatch of a reply.
inline constexpr const char *NoDataTimerName = "requestNoData";

// Arms the NoDataWatch of the reply with the no-data limit its request carries.
void armNoDataLimit(QNetworkReply *reply);

// Ends the reply when it has not finished by the deadline that its request
// carries: the reply is aborted, and the handler of its finished signal sees
// the failure as for any other transfer error.
void armDeadline(QNetworkReply *reply);

// The request with the policy applied, sent, its no-data limit and deadline
// armed, and its answer held to the limit that the request carries
// (answerlimit.h).
QNetworkReply *get(QNetworkAccessManager &manager, QNetworkRequest request, const RequestLimits &limits);
QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &body,
                    const RequestLimits &limits);
QNetworkReply *post(QNetworkAccessManager &manager, QNetworkRequest request, QHttpMultiPart *body,
                    const RequestLimits &limits);

// At most this many characters of a body reach the log.
inline constexpr int LoggedBodyLimit = 512;

// A body as the log may hold it: personal and secret fields (e-mail,
// description, user and person names, login, tokens, passwords, PINs) show
// only the length of their value, and a body longer than LoggedBodyLimit
// shows its start and its full size. Never the whole of a large answer.
std::string bodyForLog(const QByteArray &body);

} // namespace vaxon::web
