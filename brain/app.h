#pragma once

#include <QObject>

// The application core object. So far only its identity: controllers are
// built from it.
class App : public QObject
{
    Q_OBJECT
public:
    explicit App(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
