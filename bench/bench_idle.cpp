// The app at rest, measured from outside its process: after it has reached
// its page and settled, the share of one core it uses (counter "cpu_percent",
// user and system time of all its threads) and how its resident memory moves
// (counters "rss_mib" at the start of the window and "rss_growth_mib" over
// it) during a window of the given seconds. On the first page of a fresh
// start, and on the home page with a paired virtual ring that keeps
// advertising (the try-it world). VAXON_IDLE_WINDOW_SECONDS sets another
// window (memory growth shows better over minutes).
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SettleSeconds = 5;

struct Sample
{
    double cpuSeconds = 0;
    double rssMiB = 0;
};

Sample sample(pid_t pid)
{
    Sample result;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold spaces: state is field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    result.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    result.rssMiB = double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return result;
}

void setEnvironment(const std::string &base)
{
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

// Runs the probe in the given mode to its end (the "seed" run).
bool runToEnd(const std::string &base, const char *mode)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setEnvironment(base);
        execl(VAXON_IDLE_PROBE, VAXON_IDLE_PROBE, mode, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void idle(benchmark::State &state, const char *mode)
{
    const char *windowSetting = std::getenv("VAXON_IDLE_WINDOW_SECONDS");
    const int windowSeconds = windowSetting ? std::max(1, std::atoi(windowSetting)) : int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        const std::string base = home.path().toStdString();
        if (std::string(mode) == "home" && !runToEnd(base, "seed")) {
            state.SkipWithError("the pairing could not be stored");
            return;
        }
        int out[2];
        if (pipe(out) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            setEnvironment(base);
            execl(VAXON_IDLE_PROBE, VAXON_IDLE_PROBE, mode, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string seen;
        char buffer[256];
        ssize_t got;
        while (seen.find("ready") == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
            seen.append(buffer, size_t(got));
        if (seen.find("ready") == std::string::npos) {
            close(out[0]);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the app did not reach its page");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(SettleSeconds));
        const Sample first = sample(pid);
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const Sample last = sample(pid);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(out[0]);
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent"] = 100.0 * (last.cpuSeconds - first.cpuSeconds) / elapsed;
        state.counters["rss_mib"] = first.rssMiB;
        state.counters["rss_growth_mib"] = last.rssMiB - first.rssMiB;
    }
}

} // namespace

BENCHMARK_CAPTURE(idle, first_page, "first")->Arg(30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idle, home_with_paired_ring, "home")->Arg(30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
