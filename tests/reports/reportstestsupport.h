#pragma once

// Helpers of the report tests: a log capture on the default logger and the
// independent reader of the failure queue's kv_map column.

#include "../ringlogs/ringlogtestsupport.h"
#include "crashdumpsink.h"
#include "logcapture.h"

#include <spdlog/spdlog.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <memory>

namespace reportstest {

using ringlogtest::run;
using ringlogtest::sqlite;

// Sends every log record of the process to a capture and to the crash-dump
// ring, whose snapshot the reports attach.
inline std::shared_ptr<LogCapture> captureLogs()
{
    crashdumpInit();
    auto capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>(
        "test", spdlog::sinks_init_list{capture, crashdumpSink()});
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    return capture;
}

inline int logged(LogCapture &capture, const std::string &text)
{
    const auto texts = capture.texts();
    return int(std::count(texts.begin(), texts.end(), text));
}

// How many records hold the text.
inline int loggedContaining(LogCapture &capture, const std::string &text)
{
    const auto texts = capture.texts();
    return int(std::count_if(texts.begin(), texts.end(),
                             [&](const std::string &line) { return line.find(text) != std::string::npos; }));
}

// Python reads the kv_map blob (hex) as Qt's data-stream map: a 32-bit
// big-endian count, then key and value as 32-bit byte lengths and UTF-16
// big-endian text (0xFFFFFFFF: a null string), nothing left over. Gives [[key, value], ...] in stored
// order, or an empty array when the bytes are not such a map.
inline QJsonArray decodeKvMap(const QString &hex)
{
    const QByteArray out = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, struct, sys
b = bytes.fromhex(sys.stdin.read().strip())
count, = struct.unpack(">I", b[:4])
pos = 4
def text():
    global pos
    length, = struct.unpack(">I", b[pos:pos + 4])
    pos += 4
    if length == 0xFFFFFFFF:  # a null string
        return ""
    value = b[pos:pos + length].decode("utf-16-be")
    pos += length
    return value
pairs = [[text(), text()] for _ in range(count)]
assert pos == len(b), "bytes left over"
print(json.dumps(pairs))
)")}, hex.toLatin1());
    return QJsonDocument::fromJson(out).array();
}

} // namespace reportstest
