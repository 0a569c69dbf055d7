/*
 * Runs the Linux UHID virtual device. Permission opens the descriptor through the factory.
 * openDevice then writes CREATE2 and watches the descriptor with a socket notifier. On each
 * notification readEvent decodes one kernel event and hands open, close and output frames to the
 * weakly held observer. Input reports go out as INPUT2 events. closeDevice writes DESTROY and
 * closes the descriptor, so a later open starts from the factory again.
 */
#include "desktop/uhidhid.h"

#include "desktop/uhidevent.h"
#include "logging.h"

#include <QTimer>

#include <linux/uhid.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A FIDO key as any USB one; the numbers only name it to the host.
constexpr std::uint16_t kBusUsb = 0x03;
constexpr std::uint32_t kVendor = 0x1209;
constexpr std::uint32_t kProduct = 0x4101;
} // namespace

bool UhidHid::isAvailable()
{
    return ::access(kDevicePath, W_OK) == 0;
}

UhidHid::DescriptorFactory UhidHid::deviceFileFactory()
{
    // Non-blocking, so a wake-up with nothing to read returns EAGAIN instead of stalling the GUI
    // thread.
    return [] { return ::open(kDevicePath, O_RDWR | O_CLOEXEC | O_NONBLOCK); };
}

UhidHid::UhidHid(DescriptorFactory factory, QObject *parent)
    : AbstractHid(parent)
    , m_factory(std::move(factory))
{
}

UhidHid::~UhidHid()
{
    closeDevice();
    releaseDescriptor();
}

bool UhidHid::ensureDescriptor()
{
    // An already open descriptor is reused, so the one opened for permission serves the later
    // openDevice.
    if (m_fd >= 0)
        return true;
    m_fd = m_factory ? m_factory() : -1;
    if (m_fd < 0) {
        SPDLOG_ERROR("Cannot open {} - {}", kDevicePath, std::strerror(errno));
        return false;
    }
    return true;
}

void UhidHid::requestPermission(PermissionCallback callback)
{
    const bool granted = ensureDescriptor();
    // The answer is posted, so the caller hears it only after this call returns.
    QTimer::singleShot(0, this, [callback = std::move(callback), granted] { callback(granted); });
}

void UhidHid::openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver> observer)
{
    // Stored first so that a failure below can reach the observer.
    m_observer = std::move(observer);
    if (!ensureDescriptor()) {
        fail(QStringLiteral("Cannot open virtual HID device"));
        return;
    }
    // A second open keeps the existing device but rebinds it to the new observer.
    if (m_created)
        return;
    if (!writeEvent(uhid::create2(kDeviceName, reportDescriptor, kBusUsb, kVendor, kProduct))) {
        fail(QStringLiteral("Cannot create virtual HID device"));
        return;
    }
    m_created = true;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UhidHid::readEvent);
    SPDLOG_INFO("Virtual HID device created");
}

void UhidHid::closeDevice()
{
    if (!m_created)
        return;
    m_created = false;
    // The notifier goes before the descriptor, so it never watches a closed file.
    m_notifier.reset();
    writeEvent(uhid::destroy());
    // Closing the file removes whatever is left of the device.
    releaseDescriptor();
    SPDLOG_INFO("Virtual HID device destroyed");
}

void UhidHid::releaseDescriptor()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool UhidHid::writeReport(const quint8 *data, int size)
{
    // Nothing is sent before CREATE2 has succeeded; empty or oversized reports are refused rather
    // than cut by input2.
    if (!m_created || !data || size <= 0 || size > UHID_DATA_MAX)
        return false;
    return writeEvent(uhid::input2(data, size));
}

bool UhidHid::writeEvent(const QByteArray &event)
{
    if (m_fd < 0)
        return false;
    const ssize_t written = ::write(m_fd, event.constData(), size_t(event.size()));
    // A short write is treated as a failure, just like an error.
    if (written != event.size()) {
        SPDLOG_ERROR("UHID write failed - {}", written < 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

void UhidHid::fail(const QString &text)
{
    if (const auto observer = m_observer.lock())
        observer->hidError(text);
}

void UhidHid::readEvent()
{
    uhid_event event;
    const ssize_t got = ::read(m_fd, &event, sizeof(event));
    // Nothing to read yet, or the read was interrupted: wait for the next notification.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of file or a real error means the device is gone; a later openDevice must create it
    // anew.
    if (got <= 0) {
        SPDLOG_ERROR("UHID read failed - {}", got < 0 ? std::strerror(errno) : "end of file");
        m_created = false;
        releaseDescriptor();
        fail(QStringLiteral("Virtual HID device lost"));
        return;
    }
    const std::optional<UhidKernelEvent> decoded = uhid::decode(&event, size_t(got));
    if (!decoded) {
        SPDLOG_WARN("Malformed UHID event of {} bytes", got);
        return;
    }
    const auto observer = m_observer.lock();
    switch (decoded->kind) {
    case UhidKernelEvent::Kind::Start:
    case UhidKernelEvent::Kind::Stop:
    case UhidKernelEvent::Kind::Other:
        break;
    case UhidKernelEvent::Kind::Open:
        if (observer)
            observer->hidClientOpen();
        break;
    case UhidKernelEvent::Kind::Close:
        if (observer)
            observer->hidClientClosed();
        break;
    case UhidKernelEvent::Kind::GetReport:
        // Each get-report or set-report request gets a reply with its id and EIO, never any data.
        writeEvent(uhid::getReportReply(decoded->requestId, EIO));
        break;
    case UhidKernelEvent::Kind::SetReport:
        writeEvent(uhid::setReportReply(decoded->requestId, EIO));
        break;
    case UhidKernelEvent::Kind::Output: {
        // Without report ids the host's report is the 64 bytes; some hosts
        // still put a report id 0 in front.
        QByteArray report = decoded->data;
        // For example, 65 bytes starting with 0 become the 64-byte frame; other sizes are dropped.
        if (report.size() == U2FHID_FRAME::Size + 1 && report.at(0) == 0)
            report.remove(0, 1);
        if (report.size() != U2FHID_FRAME::Size) {
            SPDLOG_WARN("Ignoring output report of {} bytes", report.size());
            break;
        }
        U2FHID_FRAME frame;
        std::memcpy(frame.bytes, report.constData(), U2FHID_FRAME::Size);
        if (observer)
            observer->hidFrameReceived(frame);
        break;
    }
    }
}
