#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Stateless helpers for the widgets of the controls module, exposed to QML as
// the singleton ControlHelpers.
class ControlHelpers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ControlHelpers(QObject *parent = nullptr);

public slots:
    // Masks a secret for display: the first three UTF-16 code units stay
    // readable when the text is longer than three, every other unit becomes
    // "*". The result always has the input's length.
    QString passwordHide(const QString &text);
};
