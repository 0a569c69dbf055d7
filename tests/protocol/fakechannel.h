#pragma once

// A channel that records what the codec writes; the test plays the link's
// reports by calling the codec's channel operations itself.

#include <QByteArrayList>

#include "bluetooth/channel.h"

class FakeChannel : public Channel
{
public:
    QByteArrayList written;
    int opens = 0;
    int closes = 0;

    void open(vaxon::Address, vaxon::VaxonServiceClass) override { ++opens; }
    void write(const QByteArray &bytes) override { written << bytes; }
    void close() override { ++closes; }
};
