// The support service's answer to a new request, as the upload reads it:
// either an error or a request key that the attachments' address carries.
// The same bytes as a file name: what is sent to the service holds no quote,
// backslash, slash or control character.
#include "fuzzsupport.h"
#include "webservice/reportissuewebservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const auto parsed = ReportIssueRequestCreator::parseResponseJSON(bytes);
    if (const auto *answer = std::get_if<SupportRequestResponse>(&parsed); answer && answer->requestKey.isEmpty())
        __builtin_trap();

    const QString sent = ReportIssueRequestCreator::sanitizedFileName(QString::fromUtf8(bytes));
    for (const QChar c : sent) {
        if (c == u'"' || c == u'\\' || c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            __builtin_trap();
    }
    return 0;
}
