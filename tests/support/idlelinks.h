#pragma once

// A scanner that finds nothing and a channel that never opens: the Bluetooth
// side of a ring model in tests that need the ring only as an object to hand
// around, without any radio.

#include "bluetooth/channel.h"
#include "bluetooth/scanner.h"

class IdleScanner : public Scanner
{
public:
    bool isBluetoothAuthorized() override { return true; }
    void ensure() override {}
    void discover(std::optional<vaxon::Address>) override {}
    void discoverCancel() override {}
};

class IdleChannel : public Channel
{
public:
    void open(vaxon::Address, vaxon::VaxonServiceClass) override {}
    void write(const QByteArray &) override {}
    void close() override {}
};
