#pragma once

#include <QDebug>
#include <QSqlError>
#include <QString>

// The text that streaming the error into QDebug gives: the form in which the
// SQL helpers log an error and carry it as an Error's detail.
inline QString sqlErrorText(const QSqlError &error)
{
    QString text;
    QDebug(&text) << error;
    return text.trimmed();
}
