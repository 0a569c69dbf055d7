// Images from an HTTP server of their own process into the firmware cache:
// 1 MiB and 64 MiB, as raw bytes and as the JSON answer {"data": Base64}. The counters "peak_heap_MiB" and "peak_rss_MiB" are the
// most heap in use and the most resident process memory above their levels
// before the request: neither may grow with the image, which streams to disk
// and into the cache. The heap is sampled at every progress step and once the
// image is in the cache; the resident figure is the kernel's own high-water
// mark of the process (reset before each request), so it also sees a peak
// between two samples and what the heap counter cannot (SQLite's and the
// network stack's own memory).
#include "components/firmwarecache.h"
#include "settings.h"
#include "webservice/releaserequesters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAXON_BENCH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VAXON_BENCH_ASAN 1
#endif
#ifdef VAXON_BENCH_ASAN
// The sanitizer's own count of the heap in use (mallinfo2 knows nothing of it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

qint64 heapInUse()
{
#ifdef VAXON_BENCH_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The kernel's high-water mark of the process's resident memory (VmHWM).
qint64 residentPeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Sets the high-water mark back to the resident memory of now.
void resetResidentPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Python's file server in a process of its own, so that the server's memory
// is not counted: it serves the image for every release id (the query is ignored).
struct FileServer
{
    QTemporaryDir root;
    QProcess process;
    quint16 port = freePort();

    FileServer(qint64 size, bool base64)
    {
        const QString folder = root.filePath(QStringLiteral("api/v2/binaryBlobs/search"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/getByFirmwareAndDataType"));
        file.open(QIODevice::WriteOnly);
        // A whole number of Base64 groups, so that the pieces' Base64 texts join.
        QByteArray block(3 << 18, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + (i >> 9));
        if (base64)
            file.write(R"({"data":")");
        for (qint64 written = 0; written < size; written += block.size()) {
            const QByteArray piece = block.left(int(std::min<qint64>(block.size(), size - written)));
            file.write(base64 ? piece.toBase64() : piece);
        }
        if (base64)
            file.write(R"("})");
        file.close();
        process.setWorkingDirectory(root.path());
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                       QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
        process.waitForStarted();
        // Until it listens.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                break;
            QThread::msleep(50);
        }
    }
    ~FileServer()
    {
        process.kill();
        process.waitForFinished();
    }
};

void BM_ImageIntoCache(benchmark::State &state)
{
    const qint64 size = state.range(0) << 20;
    FileServer server(size, state.range(1) != 0);
    qputenv(Settings::ReleaseServiceVariable, QByteArray("http://127.0.0.1:") + QByteArray::number(server.port));
    QTemporaryDir cacheFolder;
    qint64 peak = 0;
    qint64 peakResident = 0;
    int id = 0;
    for (auto _ : state) {
        ReleaseRequestersImpl client(nullptr, cacheFolder.path());
        const qint64 before = heapInUse();
        resetResidentPeak();
        const qint64 residentBefore = residentBytes();
        qint64 top = before;
        const auto sample = [&] { top = std::max(top, heapInUse()); };
        bool done = false;
        qint64 received = 0;
        auto reply = client.requestFirmware({17, ++id}, [&](ReleaseRequesters::FirmwareImageResult result) {
            sample();
            if (const auto *image = std::get_if<FirmwareImage>(&result))
                received = image->size();
            done = true;
        });
        QObject::connect(reply.get(), &AsyncReply::progressUpdated, sample);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (received != size)
            state.SkipWithError("image not received whole");
        peak = std::max(peak, top - before);
        peakResident = std::max(peakResident, residentPeakBytes() - residentBefore);
    }
    state.counters["peak_heap_MiB"] = double(peak) / (1 << 20);
    state.counters["peak_rss_MiB"] = double(peakResident) / (1 << 20);
    state.SetBytesProcessed(state.iterations() * size);
    qunsetenv(Settings::ReleaseServiceVariable);
}

} // namespace

// Arguments: the image's size in MiB, and 1 for the Base64 JSON answer.
BENCHMARK(BM_ImageIntoCache)
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({1, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
