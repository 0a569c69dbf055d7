#pragma once

// One failure report being collected: a title and a key/value map of texts
// that the flows fill while they run.

#include <QDateTime>
#include <QMap>
#include <QString>

class IssueReport
{
public:
    explicit IssueReport(QString title = {});

    void setSoftwareRevision(const QString &revision);
    void setFirmwareRevision(const QString &revision);

    QDateTime time;
    QString title;
    QString description;
    // Insert-or-replace by key.
    QMap<QString, QString> keyValues;
};
