// Answers of the web services as they are written into the log: whatever the
// bytes, only a bounded start of them, with private fields shown as lengths.
#include "fuzzsupport.h"
#include "webservice/webrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);
    const QString logged = QString::fromStdString(vaxon::web::bodyForLog(body));
    // The start, an ellipsis and the size, never more.
    if (logged.size() > vaxon::web::LoggedBodyLimit + 32)
        __builtin_trap();
    // A member that the scan recognises never shows its value.
    const QByteArray withMail = body.left(64) + R"(,"email":"fuzz.secret@example.org"})";
    if (QString::fromStdString(vaxon::web::bodyForLog(withMail)).contains(QLatin1String("fuzz.secret"))
        && !body.left(64).contains('"') && !body.left(64).contains('\\'))
        __builtin_trap();
    return 0;
}
