#pragma once

#include <QByteArray>
#include <QString>

#include <string>

class QNetworkReply;

// What the log may hold of a web answer and of what the user typed. A
// service's answer may quote anything that was sent to it (a report's e-mail
// and description, the name typed at sign-in), whatever its shape: the log
// shows its shape and sizes, never a value.
namespace vaxon::web {

// At most this many characters of an answer's shape reach the log.
inline constexpr int LoggedShapeLimit = 256;

// An answer body as its shape: for JSON the kinds of its values with the
// lengths of texts and the number of items, members named only when the name
// is a plain identifier ({Message: text(38)}, [2 items: {field: text(7)}]);
// anything else as its size. Always followed by the body's size in bytes.
std::string answerForLog(const QByteArray &body);

// A failed reply: Qt's name and number of the error, the HTTP status, and the
// host and path it was sent to. Never Qt's error text, which quotes the whole
// address (a query may carry what the user typed) and the server's reason.
std::string replyErrorForLog(const QNetworkReply *reply);

// A text the user typed, or one that may quote it: only its length.
std::string lengthForLog(const QString &text);

} // namespace vaxon::web
