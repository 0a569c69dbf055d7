/*
 * Parses one frame's JSON text into an object, and extracts the Base64 CTAP bytes that a request
 * message carries.
 */
#include "browser/browsermessagecodec.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace BrowserMessageCodec {

bool decode(const QByteArray &text, QJsonObject &message, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return false;
    }
    // Valid JSON that is not an object, such as an array, still succeeds with an empty object, so
    // every member then reads as missing.
    message = document.isObject() ? document.object() : QJsonObject();
    return true;
}

QByteArray requestBytes(const QJsonObject &message)
{
    const QByteArray text = message.value(QLatin1String("request")).toString().toLatin1();
    // Qt's default Base64 mode skips characters outside the alphabet.
    return QByteArray::fromBase64(text, QByteArray::Base64Encoding);
}

} // namespace BrowserMessageCodec
