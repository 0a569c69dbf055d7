// Bytes a browser's proxy writes to the app's browser channel (and a browser
// writes to the proxy): cut into length-prefixed frames as they arrive in
// pieces, each frame read as a JSON message and its FIDO request decoded.
// A frame must account for exactly its prefix and text and stay within the
// limit; the decoded request can never be longer than its Base64 text allows.
#include "browser/browserframereader.h"
#include "browser/browsermessagecodec.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // First byte: byte order and the size of the pieces the bytes arrive in.
    const auto order = (data[0] & 1) ? BrowserFrameReader::ByteOrder::Native : BrowserFrameReader::ByteOrder::Little;
    const std::size_t piece = 1 + (data[0] >> 1);
    constexpr quint32 limit = 1024 * 1024;
    BrowserFrameReader reader(order, limit);
    qsizetype fed = 0;
    qsizetype taken = 0;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        reader.append(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        fed += qsizetype(n);
        while (true) {
            QByteArray text;
            quint32 length = 0;
            const auto result = reader.next(text, length);
            if (result == BrowserFrameReader::Result::NeedMore)
                break;
            if (result == BrowserFrameReader::Result::BadLength) {
                if (length != 0 && length <= limit)
                    std::abort();
                return 0;
            }
            if (quint32(text.size()) != length || length == 0 || length > limit)
                std::abort();
            taken += 4 + text.size();
            if (taken + reader.buffered() != fed)
                std::abort();
            QJsonObject message;
            QString error;
            if (!BrowserMessageCodec::decode(text, message, error))
                return 0;
            (void)message.value(QLatin1String("action")).toString();
            (void)message.value(QLatin1String("clientID")).toString();
            const QByteArray request = BrowserMessageCodec::requestBytes(message);
            const qsizetype textSize = message.value(QLatin1String("request")).toString().size();
            if (request.size() > (textSize / 4 + 1) * 3)
                std::abort();
        }
    }
    return 0;
}
