/*
 * Builds the proxy's own error replies and the text that names a refused frame length.
 */
#include "proxyanswers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace ProxyAnswers {

QByteArray error(const QByteArray &original, const QString &text, quint32 limit)
{
    // Input that is not a JSON object gives an empty object, so the reply carries an empty
    // "clientId".
    const QJsonObject message = QJsonDocument::fromJson(original).object();
    // Requests name their client "clientID", the app's replies "clientId".
    const QJsonValue client = message.contains(QLatin1String("clientID")) ? message.value(QLatin1String("clientID"))
                                                                          : message.value(QLatin1String("clientId"));
    QJsonObject reply{{QStringLiteral("error"), text}};
    reply.insert(QStringLiteral("clientId"), client.toString());
    const QByteArray named = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    // When the named reply is over the limit, it is rebuilt with only "error".
    if (quint32(named.size()) <= limit)
        return named;
    reply.remove(QStringLiteral("clientId"));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QString badLength(quint32 length, quint32 limit)
{
    // Lengths of 0 or above the int32 maximum are printed signed: for example, 0xFFFFFFFE prints
    // as -2.
    if (length == 0 || length > quint32(std::numeric_limits<qint32>::max()))
        return QStringLiteral("Invalid request length %1").arg(qint32(length));
    return QStringLiteral("Request too large: %1 bytes, the largest is %2").arg(length).arg(limit);
}

} // namespace ProxyAnswers
