// Cost of one info line on the logging thread: through the default logger
// "VaxonApp" (crash-dump ring, forwarding to the AppLogger queue, distributing
// sink), with a file sink behind the queue as the application's log files are.
#include "crashdumpsink.h"
#include "loggerinitializer.h"
#include "logging.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>

namespace {

struct LoggingGraph
{
    QTemporaryDir dir;
    std::shared_ptr<LoggerInitializer> logger = LoggerInitializer::create();
    std::shared_ptr<spdlog::sinks::basic_file_sink_st> fileSink;

    LoggingGraph()
    {
        crashdumpInit();
        fileSink = std::make_shared<spdlog::sinks::basic_file_sink_st>(
            dir.filePath(QStringLiteral("bench.log")).toStdString(), true);
        fileSink->set_pattern("[%Y-%m-%d %H:%M:%S.%e %z] [%s:%#] [%l:%t:%!] %v");
        // The file sink runs on the AppLogger worker thread, like the log files.
        LoggerInitializer::setLogCallback([sink = fileSink](const spdlog::details::log_msg &msg) {
            sink->log(msg);
        });
    }

    ~LoggingGraph()
    {
        LoggerInitializer::setLogCallback(nullptr);
    }
};

LoggingGraph &graph()
{
    static LoggingGraph instance;
    return instance;
}

void BM_InfoLineThroughDefaultLogger(benchmark::State &state)
{
    graph();
    const QString device = QStringLiteral("Vaxon Ring 4F2A");
    int i = 0;
    for (auto _ : state)
        SPDLOG_INFO("Received {} bytes from {} (sequence {})", 244, device, ++i);
}
BENCHMARK(BM_InfoLineThroughDefaultLogger);

} // namespace

BENCHMARK_MAIN();
