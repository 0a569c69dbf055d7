#pragma once

#include <QNetworkRequest>

class QNetworkReply;

// Size limits of web answers. Every request sent through the request layer
// (webrequest.h) has one: the most bytes its request carries, else the
// default. An answer that announces more, or brings more, is aborted there,
// so that a wrong or hostile server cannot make the program hold an answer of
// any size. The aborted reply ends like a cancelled one (OperationCanceledError)
// and answerTooLarge() tells the two apart.
namespace vaxon::web {

// The request attribute that holds the limit (bytes, qint64).
constexpr QNetworkRequest::Attribute AnswerLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 74);
// The limit of a request that names none: plenty for any JSON answer of the
// maker's services.
constexpr qint64 DefaultAnswerLimit = 4 * 1024 * 1024;

void setAnswerLimit(QNetworkRequest &request, qint64 bytes);
// The limit a request carries, else the default.
qint64 answerLimit(const QNetworkRequest &request);
// Watches the reply and aborts it once its announced length or its body
// passes the limit of its request, as each piece of the body comes. The
// reply's read buffer keeps Qt from reading more than the limit and a little
// (two of its reads) ahead of the client, however long the reply's thread is
// busy; a read buffer the client sets itself (a stream read as it comes)
// stays. The request layer calls it for every reply it sends, at once; a
// second call for the same reply changes nothing.
void enforceAnswerLimit(QNetworkReply *reply);
// Reads up to maxSize bytes of the answer, for a client that takes it piece
// by piece as it comes: what it read still counts toward the limit.
QByteArray readAnswer(QNetworkReply *reply, qint64 maxSize);
// Whether the reply was aborted by its limit.
bool answerTooLarge(const QNetworkReply *reply);
// The detail of the error that a client makes of such a reply: "the answer
// is larger than <limit> bytes".
QString tooLargeDetail(const QNetworkReply *reply);

} // namespace vaxon::web
