#include "controllers/issuereport.h"

IssueReport::IssueReport(QString title)
    : time(QDateTime::currentDateTimeUtc())
    , title(std::move(title))
{
}

void IssueReport::setSoftwareRevision(const QString &revision)
{
    keyValues.insert(QStringLiteral("SoftwareRevisionString"), revision);
}

void IssueReport::setFirmwareRevision(const QString &revision)
{
    keyValues.insert(QStringLiteral("FirmwareRevisionString"), revision);
}

void IssueReport::setErrorCategory(const QString &category)
{
    const QString key = QStringLiteral("ErrorCategory");
    if (!keyValues.contains(key))
        keyValues.insert(key, category);
}

void IssueReport::appendLogDetail(const QString &text)
{
    logDetail += text + QStringLiteral("\r\n");
}
