#pragma once

// Bluetooth device information as one line of JSON (the stored records' form)
// for log lines of pages that hand a listed device on: QML cannot write the
// value itself.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class DeviceInfoJson : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The device information's JSON text; "null" for a value that holds none.
    Q_INVOKABLE static QString toJson(const QVariant &deviceInfo);
};
