/*
 * Builds a virtual ring whose FIDO service passes every message to an echo authenticator, plus an
 * app-side BLE channel and an observer that records each callback it gets. connect() hands the
 * channel the ring's advertisement and the observer, and connectAndWait() then waits for the first
 * connect or error. Tests read the observer's counters and lists, and the messages the echo
 * authenticator received, to check what crossed the link.
 */
#pragma once

// A FIDO-over-BLE channel connected to a standalone virtual ring's FIDO
// service, with an observer that records what the channel reports and a
// stand-in authenticator that answers every message with status 0x00 and the
// message's first bytes.

#include "advertisement.h"
#include "bluetooth/lowenergychannelu2f.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualfidoservice.h"
#include "devices/virtualgattserver.h"

#include <QTest>

#include <memory>

struct RecordingU2FObserver : LowEnergyChannelU2FObserver
{
    int connected = 0;
    int disconnected = 0;
    QStringList errors;
    QList<QByteArray> frames;
    QList<int> lengthChanges;
    void deviceConnected() override { ++connected; }
    void deviceDisconnected() override { ++disconnected; }
    void deviceError(const QString &message) override { errors << message; }
    void deviceFrameReceived(const QByteArray &message) override { frames << message; }
    void deviceControlPointLengthChanged(int length) override { lengthChanges << length; }
};

struct EchoAuthenticator : vaxon::sim::FidoMessageHandler
{
    QList<QByteArray> received;
    int answerSize = 0; // > 0: the answer has that many bytes instead
    void handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive) override
    {
        received << message;
        // By default the answer is status 0x00 plus at most 8 bytes of the message, so a 20-byte
        // message gives 9 bytes; with answerSize set it is that many 0x5a bytes.
        answer(answerSize > 0 ? QByteArray(answerSize, '\x5a') : QByteArray(1, '\0') + message.left(8));
    }
};

struct FidoBleFixture
{
    std::unique_ptr<vaxon::sim::VirtualGattServer> ring;
    EchoAuthenticator authenticator;
    std::shared_ptr<LowEnergyChannelU2F> channel;
    std::shared_ptr<RecordingU2FObserver> observer;

    FidoBleFixture()
    {
        ring = std::make_unique<vaxon::sim::VirtualGattServer>(
            QBluetoothAddress(QStringLiteral("C0:FE:00:00:41:01")), QStringLiteral("XJ3-4101"));
        ring->fido()->setHandler(&authenticator);
        channel = std::make_shared<LowEnergyChannelU2F>();
        observer = std::make_shared<RecordingU2FObserver>();
    }

    vaxon::sim::VirtualFidoService *fido() const { return ring->fido(); }

    Advertisement advertisement() const
    {
        return Advertisement(Advertisement::Type::RegisteredAndAuthenticated,
            vaxon::Address(ring->name(), ring->deviceInfo()), QByteArray::fromHex("3d08005503000100"));
    }

    void connect() { channel->connectToDevice(advertisement(), observer); }

    bool connectAndWait()
    {
        connect();
        // True only when exactly one connect was reported within 10 s; an error first, or a
        // time-out, gives false.
        return QTest::qWaitFor([this] { return observer->connected > 0 || !observer->errors.isEmpty(); }, 10000)
            && observer->connected == 1;
    }

    // Null when the channel has no child timer of that name.
    QTimer *discoveryTimer() const { return channel->findChild<QTimer *>(QStringLiteral("FidoDiscoveryTimer")); }
};
