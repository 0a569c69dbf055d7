#include "webservice/answerforlog.h"

#include "webservice/answerlimit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>

namespace vaxon::web {

namespace {

// Nested values deeper than this show only their kind and size.
constexpr int ShownShapeDepth = 3;
// Members of one object shown before the rest is counted.
constexpr int ShownMembers = 8;

// A member name that is a plain identifier: a service's own field name. Any
// other name (a text with blanks, an "@", a name the user typed as a key) is
// shown by its length like a value.
bool isPlainMemberName(const QString &name)
{
    if (name.isEmpty() || name.size() > 40)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

void appendShape(const QJsonValue &value, int depth, QString &out);

void appendObjectShape(const QJsonObject &object, int depth, QString &out)
{
    if (object.isEmpty()) {
        out += QStringLiteral("{}");
        return;
    }
    if (depth >= ShownShapeDepth) {
        out += object.size() == 1 ? QStringLiteral("{1 member}") : QStringLiteral("{%1 members}").arg(object.size());
        return;
    }
    out += QLatin1Char('{');
    int shown = 0;
    for (auto it = object.constBegin(); it != object.constEnd() && out.size() <= LoggedShapeLimit; ++it) {
        if (shown == ShownMembers) {
            out += QStringLiteral(", … %1 more").arg(object.size() - shown);
            break;
        }
        if (shown++ > 0)
            out += QStringLiteral(", ");
        const QString name = it.key();
        out += isPlainMemberName(name) ? name : QStringLiteral("name(%1)").arg(name.size());
        out += QStringLiteral(": ");
        appendShape(it.value(), depth + 1, out);
    }
    out += QLatin1Char('}');
}

void appendArrayShape(const QJsonArray &array, int depth, QString &out)
{
    if (array.isEmpty()) {
        out += QStringLiteral("[]");
        return;
    }
    const QString count = array.size() == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(array.size());
    if (depth >= ShownShapeDepth) {
        out += QStringLiteral("[%1]").arg(count);
        return;
    }
    // The first item stands for all: the answers' arrays hold one kind.
    out += QStringLiteral("[%1: ").arg(count);
    appendShape(array.first(), depth + 1, out);
    out += QLatin1Char(']');
}

void appendShape(const QJsonValue &value, int depth, QString &out)
{
    switch (value.type()) {
    case QJsonValue::Object: appendObjectShape(value.toObject(), depth, out); break;
    case QJsonValue::Array: appendArrayShape(value.toArray(), depth, out); break;
    case QJsonValue::String: out += QStringLiteral("text(%1)").arg(value.toString().size()); break;
    case QJsonValue::Double: out += QStringLiteral("number"); break;
    case QJsonValue::Bool: out += QStringLiteral("bool"); break;
    case QJsonValue::Null: out += QStringLiteral("null"); break;
    case QJsonValue::Undefined: out += QStringLiteral("undefined"); break;
    }
}

} // namespace

std::string answerForLog(const QByteArray &body)
{
    if (body.isEmpty())
        return "empty";
    const QString size = QStringLiteral(" (%1 bytes)").arg(body.size());
    // Every answer is bounded by its request's limit; a larger buffer (one
    // that did not come through the request layer) is not parsed for the log.
    if (body.size() > DefaultAnswerLimit)
        return QStringLiteral("not looked at%1").arg(size).toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || (!document.isObject() && !document.isArray()))
        return QStringLiteral("not JSON%1").arg(size).toStdString();
    QString shape;
    if (document.isObject())
        appendObjectShape(document.object(), 0, shape);
    else
        appendArrayShape(document.array(), 0, shape);
    if (shape.size() > LoggedShapeLimit)
        shape = shape.left(LoggedShapeLimit) + QStringLiteral("…");
    return (shape + size).toStdString();
}

std::string replyErrorForLog(const QNetworkReply *reply)
{
    if (!reply)
        return "no reply";
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    QString text = QStringLiteral("%1 (%2)")
                       .arg(QLatin1String(name ? name : "UnknownNetworkError"))
                       .arg(int(reply->error()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        text += QStringLiteral(", HTTP %1").arg(status.toInt());
    const QUrl url = reply->url();
    text += QStringLiteral(" [%1%2]").arg(url.host(), url.path());
    return text.toStdString();
}

std::string lengthForLog(const QString &text)
{
    return QStringLiteral("(%1 chars)").arg(text.size()).toStdString();
}

} // namespace vaxon::web
