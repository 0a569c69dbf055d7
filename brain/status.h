#pragma once

#include <QObject>

// The channel through which native code asks the pages to show a
// notification dialog; QML sees it as the context property "status".
class Status : public QObject
{
    Q_OBJECT
public:
    explicit Status(QObject *parent = nullptr);

    // Asks the pages to show the two texts (e.g. title "Error").
    void setNotify(const QString &title, const QString &text);

signals:
    void displayNotification(const QString &title, const QString &text);
};
