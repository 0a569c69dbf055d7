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
    // At most ten groups of ten items; the applet texts are version texts.
    if (labels.size() > 100)
        __builtin_trap();
    for (const QString &text : {fido, piv}) {
        if (!text.isEmpty() && text.count(QLatin1Char('.')) != 1 && text.count(QLatin1Char('.')) != 2)
            __builtin_trap();
    }
    return 0;
}
