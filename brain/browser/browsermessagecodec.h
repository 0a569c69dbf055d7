#pragma once

// Reading the browser's messages: the JSON text of one channel frame, and the
// CTAP bytes that a FIDO action carries in its "request" member.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace BrowserMessageCodec {

// One JSON object; a top-level array reads as an empty object. False with
// the parser's text when the bytes are not JSON.
bool decode(const QByteArray &text, QJsonObject &message, QString &error);

// The "request" member as standard Base64 (missing or not a string: empty);
// characters outside the alphabet, such as blanks and line breaks, are skipped.
QByteArray requestBytes(const QJsonObject &message);

} // namespace BrowserMessageCodec
