#pragma once

#include <QObject>

// The look of the system status bar for the pages. The desktop has no status
// bar of the system to colour: the theme is light from the start, and the
// pages can only read it.
class StatusBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Theme theme READ theme CONSTANT)
public:
    enum Theme { Light = 0, Dark = 1 };
    Q_ENUM(Theme)

    explicit StatusBar(QObject *parent = nullptr) : QObject(parent) {}
    Theme theme() const { return Light; }
};
