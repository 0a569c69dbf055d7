#pragma once

// The events of the Linux UHID interface (struct uhid_event of
// <linux/uhid.h>) that a virtual HID device exchanges with the kernel: the
// decoder reads what the kernel sends, the encoders build what we write.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

struct UhidKernelEvent
{
    enum class Kind
    {
        Start,
        Stop,
        Open,
        Close,
        Output, // an output report the host wrote
        GetReport, // the host asks for a feature report: answered with an error
        SetReport, // the host sets a feature report: answered with an error
        Other, // a type we do not act on
    };
    Kind kind = Kind::Other;
    std::uint32_t type = 0;
    QByteArray data; // Output: the report bytes
    std::uint32_t requestId = 0; // GetReport, SetReport
};

namespace uhid {

// The event in the bytes of one read, or nothing when they are too short for
// its type or claim more data than they carry.
std::optional<UhidKernelEvent> decode(const void *bytes, std::size_t size);

QByteArray create2(const QByteArray &name, const QByteArray &reportDescriptor, std::uint16_t bus,
    std::uint32_t vendor, std::uint32_t product);
QByteArray input2(const std::uint8_t *data, int size);
QByteArray destroy();
QByteArray getReportReply(std::uint32_t requestId, std::uint16_t error);
QByteArray setReportReply(std::uint32_t requestId, std::uint16_t error);

} // namespace uhid
