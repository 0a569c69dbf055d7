// The support service's answer to a new request and the file names sent to
// it, apart from the upload so that both can be exercised on their own.
#include "webservice/reportissuewebservice.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ReportIssueRequestCreator {

std::variant<Error, SupportRequestResponse> parseResponseJSON(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error(VaxonError::GeneralError, parseError.errorString(), {});
    const QJsonValue key = document.object().value("key");
    if (key.toString().isEmpty())
        return Error(VaxonError::GeneralError, QStringLiteral("Malformed server response"), {});
    return SupportRequestResponse{key.toString(), key.toVariant().toString()};
}

QString sanitizedFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (c == '"' || c == '\\' || c == '/' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = '_';
    }
    return safe;
}

} // namespace ReportIssueRequestCreator
