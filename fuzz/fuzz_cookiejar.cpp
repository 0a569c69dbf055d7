// libFuzzer harness for the stored cookie jar ("user.cookiejar"): any bytes
// read back from the application state database must decode without a crash,
// a hang or a huge allocation, and a decoded list must survive its own
// re-encoding.
#include "webservice/cookiearray.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QDataStream::Status status = QDataStream::Ok;
    const QList<QNetworkCookie> cookies = CookieArray::decode(bytes, &status);
    if (status != QDataStream::Ok) {
        if (!cookies.isEmpty())
            std::abort();
        return 0;
    }
    QDataStream::Status again = QDataStream::ReadCorruptData;
    CookieArray::decode(CookieArray::encode(cookies), &again);
    if (again != QDataStream::Ok)
        std::abort();
    return 0;
}
