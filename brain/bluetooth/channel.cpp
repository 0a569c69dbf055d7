/*
 * Out-of-line constructor and destructor of the abstract Channel base, each doing only what
 * QObject does.
 */
#include "bluetooth/channel.h"

Channel::Channel(QObject *parent)
    : QObject(parent)
{
}

Channel::~Channel() = default;
