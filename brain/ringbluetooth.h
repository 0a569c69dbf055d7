#pragma once

#include <QObject>
#include <QProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// The ring's Bluetooth MAC address, kept in one normal form (12 lower-case
// characters without separators, or empty) with a display form that follows
// it.
class Bluetooth : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Bluetooth)
    QML_UNCREATABLE("")
    Q_PROPERTY(QString macAddress READ macAddress BINDABLE bindableMacAddress)
    Q_PROPERTY(QString formattedMacAddress READ formattedMacAddress BINDABLE bindableFormattedMacAddress)

public:
    explicit Bluetooth(QObject *parent = nullptr);

    QString macAddress() const { return m_macAddress.value(); }
    QBindable<QString> bindableMacAddress() { return &m_macAddress; }
    QString formattedMacAddress() const { return m_formattedMacAddress.value(); }
    QBindable<QString> bindableFormattedMacAddress() { return &m_formattedMacAddress; }

    // Normalises the text and stores it; a text that cannot be normalised
    // clears the address.
    void setMacAddress(const QString &text);

    // 12 characters: lower-cased; 17 characters that shrink to 12 without
    // their colons: those, lower-cased; empty or anything else: empty.
    static QString fixupMacAddress(const QString &text);
    // "AA:BB:CC:DD:EE:FF" for 12 hexadecimal digits, otherwise "N/A".
    static QString formatMacAddress(const QString &text);
    // 12 letters or digits; looser than the display form.
    static bool isMacAddressValid(const QString &text);

private:
    Q_OBJECT_BINDABLE_PROPERTY(Bluetooth, QString, m_macAddress)
    Q_OBJECT_BINDABLE_PROPERTY(Bluetooth, QString, m_formattedMacAddress)
};

} // namespace vaxon
