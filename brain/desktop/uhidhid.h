#pragma once

// The virtual FIDO HID device on Linux, over /dev/uhid: UHID_CREATE2 with the
// given report descriptor, UHID_OPEN, UHID_CLOSE and UHID_OUTPUT to the
// observer, UHID_INPUT2 for each input report. Permission means that the
// device file opens for writing. The file descriptor comes from a factory, so
// that tests can hand it one end of a socket pair and play the kernel.

#include "desktop/abstracthid.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>

class UhidHid : public AbstractHid
{
    Q_OBJECT
public:
    // Opens the device file; a negative result is refused permission.
    using DescriptorFactory = std::function<int()>;

    static constexpr const char *kDevicePath = "/dev/uhid";
    static constexpr const char *kDeviceName = "Vaxon FIDO";

    // Whether this machine offers /dev/uhid for writing to this user.
    static bool isAvailable();
    static DescriptorFactory deviceFileFactory();

    explicit UhidHid(DescriptorFactory factory = deviceFileFactory(), QObject *parent = nullptr);
    ~UhidHid() override;

    void requestPermission(PermissionCallback callback) override;
    void openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver> observer) override;
    void closeDevice() override;
    bool writeReport(const quint8 *data, int size) override;

    bool isDeviceCreated() const { return m_created; }

private:
    bool ensureDescriptor();
    bool writeEvent(const QByteArray &event);
    void readEvent();
    void releaseDescriptor();
    void fail(const QString &text);

    DescriptorFactory m_factory;
    int m_fd = -1;
    bool m_created = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::weak_ptr<AbstractHidObserver> m_observer;
};
