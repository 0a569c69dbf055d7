// Answers of the web services as their shape for the log: whatever the bytes,
// a bounded line that holds no e-mail address and no text of the answer.
#include "fuzzsupport.h"
#include "webservice/answerforlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The characters of the shape's own words, sizes and of plain member names.
bool isShapeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
           || QStringLiteral("_(){}[]:, …").contains(c);
}

// Texts of the answer (values, and member names) that no shape can spell.
void collectTexts(const QJsonValue &value, QStringList &texts)
{
    const auto keep = [&texts](const QString &text) {
        for (const QChar c : text) {
            if (!isShapeCharacter(c)) {
                texts << text;
                return;
            }
        }
    };
    if (value.isString()) {
        keep(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectTexts(item, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            keep(it.key());
            collectTexts(it.value(), texts);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);
    const QString logged = QString::fromStdString(vaxon::web::answerForLog(body));
    // The shape, its ellipsis and the size, never more.
    if (logged.size() > vaxon::web::LoggedShapeLimit + 64)
        __builtin_trap();
    // Only the shape's own characters: no e-mail address, no quoted text.
    for (const QChar c : logged) {
        if (!isShapeCharacter(c))
            __builtin_trap();
    }
    // No text of the answer.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QStringList texts;
    collectTexts(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), texts);
    for (const QString &text : texts) {
        if (text.size() >= 2 && logged.contains(text))
            __builtin_trap();
    }
    return 0;
}
