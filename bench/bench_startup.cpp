// Start-up of the app next to the smallest Qt Quick window program, both
// offscreen and each on a fresh data folder: the time from launching the
// process to the first frame of its window, and the process's peak resident
// memory (counters "peak_rss_mib"). Repeat with --benchmark_repetitions and
// compare medians: the figures are noisy on a shared machine.
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run
{
    double secondsToFirstFrame = 0;
    long peakRssKiB = 0;
    bool ok = false;
};

Run launch(const char *program)
{
    QTemporaryDir home;
    int out[2];
    if (pipe(out) != 0)
        return {};
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string base = home.path().toStdString();
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    Run run;
    std::string seen;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, size_t(got));
        if (seen.find("first-frame") != std::string::npos && run.secondsToFirstFrame == 0)
            run.secondsToFirstFrame =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakRssKiB = usage.ru_maxrss;
    run.ok = run.secondsToFirstFrame > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void startUp(benchmark::State &state, const char *program)
{
    long peak = 0;
    for (auto _ : state) {
        const Run run = launch(program);
        if (!run.ok) {
            state.SkipWithError("the program did not draw its first frame");
            return;
        }
        state.SetIterationTime(run.secondsToFirstFrame);
        peak = std::max(peak, run.peakRssKiB);
    }
    state.counters["peak_rss_mib"] = double(peak) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(startUp, minimal_quick_window, VAXON_MINIMAL_PROBE)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startUp, vaxon_app, VAXON_APP_PROBE)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // VAXON_COMPARE_PROBE names another build's app probe (an earlier
    // version, say) to measure in the same run, side by side.
    static std::string compared;
    if (const char *other = std::getenv("VAXON_COMPARE_PROBE")) {
        compared = other;
        benchmark::RegisterBenchmark("startUp/compared_app", [](benchmark::State &state) {
            startUp(state, compared.c_str());
        })->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
