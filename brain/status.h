#pragma once

#include <QObject>

// The application state that the pages bind to. So far only its identity:
// controllers are built from it.
class Status : public QObject
{
    Q_OBJECT
public:
    explicit Status(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
