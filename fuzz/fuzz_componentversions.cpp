// A device-information answer as a ring sends it (package 22's response
// data), decoded and turned into component version labels and applet
// versions. Input: the encoded response data.
#include "fuzzsupport.h"
#include "webservice/componentversions.h"

#include <pb_decode.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzzsupport::silenceLogs(), true);
    (void)silenced;
    deviceInfo_ResponseData info = deviceInfo_ResponseData_init_zero;
    pb_istream_t stream = pb_istream_from_buffer(data, size);
    if (!pb_decode(&stream, deviceInfo_ResponseData_fields, &info))
        return 0;
    QMap<QString, QString> labels;
    QString fido;
    QString piv;
    formatComponentVersions(info, labels, fido, piv);
    // Every applet text is one of the labels.
    if (!fido.isEmpty() && !labels.values().contains(fido))
        __builtin_trap();
    if (!piv.isEmpty() && !labels.values().contains(piv))
        __builtin_trap();
    return 0;
}
