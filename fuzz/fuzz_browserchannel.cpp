// Bytes a browser's proxy writes to the app's browser channel (and a browser
// writes to the proxy): cut into length-prefixed frames as they arrive in
// pieces, each frame read as a JSON message and its FIDO request decoded.
// A frame must account for exactly its prefix and text and stay within the
// limit; the decoded request can never be longer than its Base64 text allows.
// The proxy program's own answers to each frame (an error naming the frame's
// client, the text for a refused length) must fit the browser's limit, which
// is taken small here so that a client identifier can overflow it.
#include "browser/browserframereader.h"
#include "browser/browsermessagecodec.h"
#include "proxyanswers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The proxy's error answer to one frame, under a browser limit of `limit`:
// it fits, and when it names a client that is the frame's own.
void checkErrorAnswer(const QByteArray &frame, quint32 limit)
{
    const QString text = QStringLiteral("Vaxon app is not running");
    const QByteArray answer = ProxyAnswers::error(frame, text, limit);
    if (quint32(answer.size()) > limit)
        std::abort();
    const QJsonObject reply = QJsonDocument::fromJson(answer).object();
    if (reply.value(QLatin1String("error")).toString() != text)
        std::abort();
    const QJsonObject request = QJsonDocument::fromJson(frame).object();
    const QJsonValue client = request.contains(QLatin1String("clientID")) ? request.value(QLatin1String("clientID"))
                                                                          : request.value(QLatin1String("clientId"));
    if (reply.contains(QLatin1String("clientId")) && reply.value(QLatin1String("clientId")).toString() != client.toString())
        std::abort();
}

} // namespace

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
                const QString refusal = ProxyAnswers::badLength(length, limit);
                if (!refusal.contains(QString::number(length)) && !refusal.contains(QString::number(qint32(length))))
                    std::abort();
                return 0;
            }
            if (quint32(text.size()) != length || length == 0 || length > limit)
                std::abort();
            taken += 4 + text.size();
            if (taken + reader.buffered() != fed)
                std::abort();
            checkErrorAnswer(text, quint32(text.size()) / 2 + 40);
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
