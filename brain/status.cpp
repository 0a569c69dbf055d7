/*
 * Forwards each setNotify call unchanged as the displayNotification signal.
 */
#include "status.h"

Status::Status(QObject *parent)
    : QObject(parent)
{
}

void Status::setNotify(const QString &title, const QString &text)
{
    emit displayNotification(title, text);
}
