#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The body of an answer that its server compressed (Content-Encoding gzip or
// deflate) although it was asked for as it is: decoded piece by piece as it
// arrives, never held whole. The compressed stream's own end (its trailer and
// check sum) tells a whole body from a cut one; a gzip body may hold several
// members one after the other, and is whole when its last member ends.
class EncodedBody
{
public:
    // Takes decoded bytes; false stops the decoding.
    using Sink = std::function<bool(const char *bytes, qsizetype length)>;

    // The decoder for a Content-Encoding value: nullptr for none or
    // "identity"; std::nullopt for an encoding it cannot read.
    static std::optional<std::unique_ptr<EncodedBody>> forEncoding(const QByteArray &contentEncoding);

    EncodedBody();
    ~EncodedBody();
    EncodedBody(const EncodedBody &) = delete;
    EncodedBody &operator=(const EncodedBody &) = delete;

    // Decodes one piece into the sink; false when the bytes are not a
    // readable stream, come after its end, or the sink refused them (fault()
    // then says which, except for the sink's own refusal).
    bool decode(QByteArrayView piece, const Sink &sink);
    // Whether the stream (its last member so far) has ended, its check sum
    // verified.
    bool ended() const { return m_ended; }
    const QString &fault() const { return m_fault; }

private:
    bool beginNextMember();

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ended = false;
    QString m_fault;
};
