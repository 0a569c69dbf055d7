#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

// What a successful organisation login delivers; the account store keeps it.
struct OrgLoginResponseData
{
    QByteArray accessCredential;
    QUuid userUuid;
    QString email;
    QString firstName;
    QString lastName;
    QUuid organizationUuid;
    QDateTime expiry;
    QString organizationName;
    QString login;
    QString password;
};

Q_DECLARE_METATYPE(OrgLoginResponseData)
