#pragma once

#include <QObject>

// Lets QML put text on the system clipboard (root-context object "clipboard").
class ClipboardProxy : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void setText(const QString &text);
};
