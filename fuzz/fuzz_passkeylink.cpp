// Feeds arbitrary Status notifications, as the ring could send them over the
// passkey link, to the link's receive path: framed and unframed answers,
// KEEPALIVE frames, continuation fragments. The input is a sequence of
// notifications, each preceded by its length byte.
#include "credentialmanager_winrt.h"

#include <QCoreApplication>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_passkeylink";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;

    // No ring and no link: only the receive path runs.
    CredentialManagerWinRT link(nullptr, nullptr);
    qint64 now = 0;
    link.setClock([&now] { return now; });
    std::size_t position = 0;
    while (position < size) {
        const std::size_t length = data[position++];
        const std::size_t taken = std::min(length, size - position);
        link.onStatusValueChanged(QByteArray(reinterpret_cast<const char *>(data + position), qsizetype(taken)));
        position += taken;
        now += 700;
    }
    return 0;
}
