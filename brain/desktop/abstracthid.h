#pragma once

// The virtual FIDO HID device that a browser on this machine talks to as a
// security key: created with a report descriptor, it hands the host's 64-byte
// output reports to one observer and sends 64-byte input reports back.
// Back ends: DummyHid (no virtual HID on this platform), UhidHid (Linux
// /dev/uhid) and, for the try-it mode and tests, a Unix-socket device in sim/.

#include "desktop/FidoPacketSequencer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AbstractHidObserver
{
public:
    virtual ~AbstractHidObserver() { }
    virtual void hidClientOpen() = 0;
    virtual void hidClientClosed() = 0;
    virtual void hidError(const QString &text) = 0;
    // One output report of the host; true when it was taken.
    virtual bool hidFrameReceived(const U2FHID_FRAME &frame) = 0;
};

class AbstractHid : public QObject
{
    Q_OBJECT
public:
    using PermissionCallback = std::function<void(bool granted)>;

    // The FIDO HID report descriptor: usage page 0xF1D0, usage 0x01, one
    // application collection with a 64-byte input report (usage 0x20) and a
    // 64-byte output report (usage 0x21).
    static QByteArray fidoReportDescriptor();

    using QObject::QObject;

    // Asks what the platform requires before a virtual device may be
    // created; answers once, later, on the GUI thread.
    virtual void requestPermission(PermissionCallback callback) = 0;
    virtual void openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver> observer) = 0;
    virtual void closeDevice() = 0;
    // Sends one input report; false when the write fails.
    virtual bool writeReport(const quint8 *data, int size) = 0;
};

// Where the platform offers no virtual HID device: permission is always
// refused, so a source built on it stays idle.
class DummyHid : public AbstractHid
{
    Q_OBJECT
public:
    using AbstractHid::AbstractHid;

    void requestPermission(PermissionCallback callback) override;
    void openDevice(const QByteArray &, std::weak_ptr<AbstractHidObserver>) override { }
    void closeDevice() override { }
    bool writeReport(const quint8 *, int) override { return false; }
};
