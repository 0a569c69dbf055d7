#pragma once

// A value of the application's state database as the sqlite3 shell reads it
// ("" when absent). The store keeps each value as a serialised QVariant: type
// id, null flag, data; booleans, integers and doubles are read out of the
// shell's hex dump.

#include "persistentappstatestorage.h"

#include <QDataStream>
#include <QProcess>
#include <QString>

inline QString storedSettingValue(const QString &key)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {PersistentAppStateStorage::instance()->database.databaseName(),
                  QStringLiteral("select hex(contents) from settings where id = '%1'").arg(key)});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed>");
    const QByteArray blob = QByteArray::fromHex(sqlite.readAllStandardOutput().trimmed());
    if (blob.isEmpty())
        return QString();
    QDataStream stream(blob);
    quint32 type = 0;
    qint8 isNull = 0;
    stream >> type >> isNull;
    switch (type) {
    case QMetaType::Bool: {
        bool value = false;
        stream >> value;
        return value ? QStringLiteral("true") : QStringLiteral("false");
    }
    case QMetaType::Int: {
        qint32 value = 0;
        stream >> value;
        return QString::number(value);
    }
    case QMetaType::Double: {
        double value = 0;
        stream >> value;
        return QString::number(value);
    }
    default:
        return QStringLiteral("<type %1>").arg(type);
    }
}
