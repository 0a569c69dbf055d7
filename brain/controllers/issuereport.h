#pragma once

// One failure report being collected: a title and a key/value map of texts
// that the flows fill while they run.

#include <QDateTime>
#include <QMap>
#include <QString>

#include "error.h"

class IssueReport
{
public:
    explicit IssueReport(QString title = {});

    void setSoftwareRevision(const QString &revision);
    void setFirmwareRevision(const QString &revision);
    // Sets "ErrorCategory" unless a category is already set.
    void setErrorCategory(const QString &category);
    // Appends the text and CR LF to the log detail.
    void appendLogDetail(const QString &text);
    void setError(const Error &error) { this->error = error; }

    QDateTime time;
    QString title;
    QString description;
    // Insert-or-replace by key.
    QMap<QString, QString> keyValues;
    QString logDetail;
    Error error;
};
