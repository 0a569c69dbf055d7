#pragma once

#include <QObject>
#include <QVariant>

// Lets the preference tests look into the persistent store, drive an
// element's change timer, and read a value back in a second engine.
class PrefsProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QObject *changeTimer(QObject *settings) const;
    // Runs the timer's expiry now, as if its interval had passed.
    Q_INVOKABLE void fire(QObject *timer) const;
    Q_INVOKABLE QVariant stored(const QString &key) const;
    Q_INVOKABLE bool has(const QString &key) const;
    Q_INVOKABLE void store(const QString &key, const QVariant &value) const;
    Q_INVOKABLE void clearScope(const QString &scope) const;
    // Creates the QML text in a new engine and returns the root's property.
    Q_INVOKABLE QVariant readInNewEngine(const QString &qml, const QString &property) const;
};
