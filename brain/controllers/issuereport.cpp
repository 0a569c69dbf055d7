/*
 * Builds up an IssueReport while a flow runs: the description grows one line at a time, and the
 * error, its category and the firmware and software revisions go into keyValues under fixed keys.
 * ReportMetadata is separate from any report and gathers the application's version, source
 * revision and platform names.
 */
#include "controllers/issuereport.h"

#include "sourcerevision.h"

#include <QCoreApplication>
#include <QSysInfo>

IssueReport::IssueReport()
{
    when = QDateTime::currentDateTimeUtc();
    description = QStringLiteral("Missing issue description");
}

void IssueReport::appendLogDetail(const QString &line)
{
    description += line + QStringLiteral("\r\n");
}

void IssueReport::setError(const Error &error)
{
    this->error = error;
    keyValues.insert(QStringLiteral("ErrorObject"), error.toString());
}

void IssueReport::setErrorCategory(const QString &category)
{
    const QString key = QStringLiteral("ErrorCategory");
    // The first category set wins, so a second call with another category leaves the first one in
    // place.
    if (!keyValues.contains(key))
        keyValues.insert(key, category);
}

void IssueReport::setFirmwareRevision(const QString &revision)
{
    keyValues.insert(QStringLiteral("FirmwareRevisionString"), revision);
}

void IssueReport::setSoftwareRevision(const QString &revision)
{
    keyValues.insert(QStringLiteral("SoftwareRevisionString"), revision);
}

QList<QPair<QString, QString>> ReportMetadata()
{
    return {
        {QStringLiteral("app_version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("app_gitHash"), QString::fromLatin1(vaxon::SourceRevision)},
        {QStringLiteral("platform"), QSysInfo::prettyProductName()},
        {QStringLiteral("os"), QSysInfo::productType()},
    };
}
