/*
 * Translates between raw UHID event bytes and the application's view of them. decode copies one
 * read into a zeroed struct uhid_event and maps its type to a Kind. It then checks that the read
 * holds the fields that this kind uses. Each encoder zeroes an event and fills one request. It
 * returns the type word plus the used part of that request.
 */
#include "desktop/uhidevent.h"

#include <linux/uhid.h>

#include <cstring>

namespace uhid {

namespace {

QByteArray eventBytes(const uhid_event &event, std::size_t payloadSize)
{
    // The type word comes first and the union follows it, so this prefix is the event's bytes as
    // written; destroy() gives 4 bytes.
    return QByteArray(reinterpret_cast<const char *>(&event), int(sizeof(event.type) + payloadSize));
}

} // namespace

std::optional<UhidKernelEvent> decode(const void *bytes, std::size_t size)
{
    // Fewer bytes than the type word cannot name an event.
    if (size < sizeof(std::uint32_t))
        return std::nullopt;
    // Copy into a whole, zeroed event so a short read never reads past the
    // caller's bytes.
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    std::memcpy(&event, bytes, std::min(size, sizeof(event)));
    // The size without the type word; each case compares it with the part of the union it reads.
    const std::size_t payload = size - sizeof(event.type);

    UhidKernelEvent result;
    result.type = event.type;
    switch (event.type) {
    case UHID_START:
        result.kind = UhidKernelEvent::Kind::Start;
        break;
    case UHID_STOP:
        result.kind = UhidKernelEvent::Kind::Stop;
        break;
    case UHID_OPEN:
        result.kind = UhidKernelEvent::Kind::Open;
        break;
    case UHID_CLOSE:
        result.kind = UhidKernelEvent::Kind::Close;
        break;
    case UHID_OUTPUT: {
        // Requires the size field itself; data bytes beyond the read are zero from the memset.
        constexpr std::size_t header = offsetof(uhid_output_req, size) + sizeof(event.u.output.size);
        if (payload < header)
            return std::nullopt;
        const std::size_t length = event.u.output.size;
        // A length above the data array would read past its end.
        if (length > UHID_DATA_MAX)
            return std::nullopt;
        result.kind = UhidKernelEvent::Kind::Output;
        result.data = QByteArray(reinterpret_cast<const char *>(event.u.output.data), int(length));
        break;
    }
    case UHID_GET_REPORT:
        if (payload < sizeof(event.u.get_report))
            return std::nullopt;
        result.kind = UhidKernelEvent::Kind::GetReport;
        result.requestId = event.u.get_report.id;
        break;
    case UHID_SET_REPORT:
        if (payload < offsetof(uhid_set_report_req, data))
            return std::nullopt;
        result.kind = UhidKernelEvent::Kind::SetReport;
        result.requestId = event.u.set_report.id;
        break;
    default:
        result.kind = UhidKernelEvent::Kind::Other;
        break;
    }
    return result;
}

QByteArray create2(const QByteArray &name, const QByteArray &reportDescriptor, std::uint16_t bus,
    std::uint32_t vendor, std::uint32_t product)
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_CREATE2;
    // One byte short of the field, so the zeroed last byte always ends the name.
    std::strncpy(reinterpret_cast<char *>(event.u.create2.name), name.constData(), sizeof(event.u.create2.name) - 1);
    // Longer descriptors are cut to the kernel's maximum, and rd_size gives the cut length.
    const int descriptorSize = std::min<int>(reportDescriptor.size(), HID_MAX_DESCRIPTOR_SIZE);
    std::memcpy(event.u.create2.rd_data, reportDescriptor.constData(), size_t(descriptorSize));
    event.u.create2.rd_size = std::uint16_t(descriptorSize);
    event.u.create2.bus = bus;
    event.u.create2.vendor = vendor;
    event.u.create2.product = product;
    return eventBytes(event, sizeof(event.u.create2));
}

QByteArray input2(const std::uint8_t *data, int size)
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_INPUT2;
    // A negative size sends no data, and one above UHID_DATA_MAX is cut to that limit. With 64
    // bytes the event is 4 + 2 + 64 = 70 bytes.
    const int length = std::clamp(size, 0, int(UHID_DATA_MAX));
    event.u.input2.size = std::uint16_t(length);
    if (length > 0)
        std::memcpy(event.u.input2.data, data, size_t(length));
    return eventBytes(event, sizeof(event.u.input2.size) + size_t(length));
}

QByteArray destroy()
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_DESTROY;
    return eventBytes(event, 0);
}

QByteArray getReportReply(std::uint32_t requestId, std::uint16_t error)
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_GET_REPORT_REPLY;
    event.u.get_report_reply.id = requestId;
    event.u.get_report_reply.err = error;
    return eventBytes(event, sizeof(event.u.get_report_reply));
}

QByteArray setReportReply(std::uint32_t requestId, std::uint16_t error)
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = requestId;
    event.u.set_report_reply.err = error;
    return eventBytes(event, sizeof(event.u.set_report_reply));
}

} // namespace uhid
