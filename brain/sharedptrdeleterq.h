#pragma once

// Deleter for shared pointers that own a QObject: the object is deleted on
// the event loop (deleteLater), so a pointer released from inside one of the
// object's own signals never destroys it under its feet.

#include <QObject>

struct SharedPtrDeleterQ
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
