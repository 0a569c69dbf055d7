// Advertisements as a scanner builds them: a device name and the maker's
// manufacturer data, both from the air. Input: one byte giving the name's
// length, the name (UTF-8), then the manufacturer data.
#include "address.h"
#include "advertisement.h"
#include "fuzzsupport.h"
#include "semanticversion.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(nameLength));
    const QByteArray manufacturerData = fuzzsupport::bytes(data + 1 + nameLength, size - 1 - nameLength);

    QBluetoothDeviceInfo info(QBluetoothAddress(quint64(0xC0FE00000001ull)), name, 0);
    info.setManufacturerData(Advertisement::kCompanyId, manufacturerData);
    const vaxon::Address address(name, info);
    const Advertisement::Type type = Advertisement::decodeType(manufacturerData);
    const Advertisement advertisement(type, address, manufacturerData);
    (void)Advertisement::isValidType(advertisement.type());
    (void)Advertisement::decodeSeAppletVersion(manufacturerData);
    (void)Advertisement::checkSeAppletVersionForPasskeyManagement(manufacturerData);
    (void)advertisementDisplayName(address);
    return 0;
}
