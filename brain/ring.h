#pragma once

#include <QObject>

namespace vaxon {

// The device model of a ring. So far only its identity: controllers are built
// from it.
class Ring : public QObject
{
    Q_OBJECT
public:
    explicit Ring(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};

} // namespace vaxon
