#pragma once

#include <QObject>

// The core object that ties the primary ring to the application. So far only
// its identity: controllers are built from it.
class Brain : public QObject
{
    Q_OBJECT
public:
    explicit Brain(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
