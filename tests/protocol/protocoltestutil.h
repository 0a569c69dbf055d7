#pragma once

// Helpers shared by the ring-protocol tests: protoc as an independent judge of
// encoded bytes, and an encoder for hand-made answers.

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <vector>

#include <pb_encode.h>

#include "unifiedProtocol.pb.h"

namespace protocoltest {

// The protobuf field tree of the bytes as `protoc --decode_raw` prints it; the
// top-level time stamp (field 2) is replaced by "TS".
inline QString decodeRaw(const QByteArray &bytes, QString *error = nullptr)
{
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--decode_raw")});
    if (!protoc.waitForStarted()) {
        if (error)
            *error = QStringLiteral("protoc did not start");
        return {};
    }
    protoc.write(bytes);
    protoc.closeWriteChannel();
    protoc.waitForFinished();
    if (error)
        *error = QString::fromUtf8(protoc.readAllStandardError());
    QString text = QString::fromUtf8(protoc.readAllStandardOutput());
    static const QRegularExpression timestamp(QStringLiteral("^2: \\d+$"), QRegularExpression::MultilineOption);
    text.replace(timestamp, QStringLiteral("2: TS"));
    return text;
}

// Escapes bytes the way protoc prints an unparsed length-delimited field.
inline QString cEscape(const QByteArray &bytes)
{
    QString out;
    for (unsigned char c : bytes) {
        switch (c) {
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        default:
            if (c >= 0x20 && c < 0x7f)
                out += QChar(c);
            else
                out += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        }
    }
    return out;
}

inline std::vector<uint8_t> encodeResponse(const unifiedProtocol_Response &response)
{
    std::vector<uint8_t> buffer(unifiedProtocol_Response_size + 16);
    pb_ostream_t stream = pb_ostream_from_buffer(buffer.data(), buffer.size());
    if (!pb_encode(&stream, unifiedProtocol_Response_fields, &response))
        return {};
    buffer.resize(stream.bytes_written);
    return buffer;
}

inline unifiedProtocol_Response zeroResponse(commonDataTypes_PackageId package, pb_size_t member)
{
    unifiedProtocol_Response response;
    std::memset(&response, 0, sizeof response);
    response.packageId = package;
    response.timestamp = 1234;
    response.which_member = member;
    return response;
}

} // namespace protocoltest

namespace protocoltest {

// A tiny protobuf writer for answers that the nanopb structures cannot hold
// (oversized fields, too many elements).
inline QByteArray varint(quint64 v)
{
    QByteArray out;
    do {
        char byte = static_cast<char>(v & 0x7f);
        v >>= 7;
        if (v)
            byte = static_cast<char>(byte | 0x80);
        out += byte;
    } while (v);
    return out;
}

inline QByteArray fieldVarint(int field, quint64 value)
{
    return varint(quint64(field) << 3) + varint(value);
}

inline QByteArray fieldBytes(int field, const QByteArray &payload)
{
    return varint((quint64(field) << 3) | 2) + varint(quint64(payload.size())) + payload;
}

inline std::vector<uint8_t> vec(const QByteArray &b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace protocoltest
