#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Hands the licence-agreement page the licence text in the user's language.
// Every QML engine gets an instance of its own.
class EulaReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The English text.
    Q_INVOKABLE QString loadEula();
    // "fr_CA" (exactly) gives the Canadian French text, anything else English;
    // an unreadable French text falls back to English.
    Q_INVOKABLE QString loadEula(const QString &locale);
};
