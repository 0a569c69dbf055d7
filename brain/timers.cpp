/*
 * Keeps a process-wide deadline behind a mutex, so any thread can read it, and converts between
 * byte containers.
 */
#include "timers.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace {

struct Deadline
{
    std::mutex mutex;
    std::chrono::milliseconds duration{7000};
    // Nothing in the application arms the deadline, so this stays empty.
    std::optional<std::chrono::steady_clock::time_point> armedAt;
};

Deadline &deadline()
{
    static Deadline instance;
    return instance;
}

} // namespace

std::uint64_t deadlineRemainingMs()
{
    auto &d = deadline();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.armedAt)
        return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - *d.armedAt);
    // The comparison before subtracting keeps the unsigned result from wrapping. With a duration
    // of 7000 ms, an elapsed time of 2500 ms gives 4500, and 8000 ms gives 0.
    return elapsed >= d.duration ? 0 : std::uint64_t((d.duration - elapsed).count());
}

std::vector<std::uint8_t> toByteVector(QByteArray bytes)
{
    // Each byte is copied into the vector; the QByteArray argument is taken by value.
    return std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend());
}

QByteArray fromByteVector(const std::vector<std::uint8_t> &bytes)
{
    // The vector's size is cast to qsizetype for the QByteArray constructor.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}
