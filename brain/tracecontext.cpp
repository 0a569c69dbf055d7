/*
 * Keeps each thread's stack of open traced scopes in a thread-local small vector and can format it
 * as text. Exceptions are logged at critical level with raw frame addresses. logAndThrow logs,
 * calls the callback and then runs the thrower, aborting if the thrower returns.
 */
#include "tracecontext.h"

#include <boost/container/small_vector.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>

namespace {

// 128 scopes fit without allocation; deeper stacks move to the heap.
using TraceStack = boost::container::small_vector<TraceEntry, 128>;

TraceStack &threadStack() noexcept
{
    // thread_local gives each thread its own stack, built on first use in that thread.
    thread_local TraceStack stack;
    return stack;
}

std::function<void(const std::string &)> &terminateCallback()
{
    static std::function<void(const std::string &)> callback;
    return callback;
}

const char *fileBaseName(const char *file)
{
    // A null or empty path gives "", and otherwise the text after the last slash:
    // "/src/brain/tracecontext.cpp" gives "tracecontext.cpp".
    if (!file || !*file)
        return "";
    const char *slash = std::strrchr(file, '/');
    return slash ? slash + 1 : file;
}

void logRecord(const spdlog::source_loc &where,
               const std::string &headline,
               const boost::stacktrace::stacktrace &stack)
{
    auto *logger = spdlog::default_logger_raw();
    logger->log(where, spdlog::level::critical, "{}", headline);
    logger->log(where, spdlog::level::critical, "Stack frame:");
    // Frames are not symbolised here: resolving names costs tens of
    // milliseconds on the throwing thread. The addresses are enough to
    // resolve them later, when a report is written.
    for (const auto &frame : stack) {
        // Each frame line carries only the address; the name and file fields print empty and the
        // line prints 0.
        logger->log(where, spdlog::level::critical, "{:p} {} - {}:{}",
                    frame.address(), "", "", 0);
    }
    // Flushing makes the lines reach the sinks before the throw unwinds or the process ends.
    logger->flush();
}

} // namespace

bool TraceContext::push(const TraceEntry &entry) noexcept
{
    // push_back can throw once the stack spills to the heap. Catching keeps the function noexcept,
    // and false tells TraceScope not to pop.
    try {
        threadStack().push_back(entry);
        return true;
    } catch (...) {
        return false;
    }
}

void TraceContext::pop() noexcept
{
    auto &stack = threadStack();
    // Popping an empty stack does nothing.
    if (!stack.empty())
        stack.pop_back();
}

std::size_t TraceContext::depth() noexcept
{
    return threadStack().size();
}

QByteArray TraceContext::toByteArray()
{
    const auto &stack = threadStack();
    if (stack.empty())
        return {};
    // Up to 500 characters stay in the inline buffer; longer text grows onto the heap. Each scope
    // adds a line such as "run:42 @ tracecontext.cpp".
    fmt::basic_memory_buffer<char, 500> buffer;
    for (const auto &entry : stack) {
        fmt::format_to(std::back_inserter(buffer), "{}:{} @ {}\n",
                       entry.function ? entry.function : "", entry.line,
                       fileBaseName(entry.file));
    }
    return QByteArray(buffer.data(), qsizetype(buffer.size()));
}

TraceScope::TraceScope(const TraceEntry &entry) noexcept
    : m_pushed(TraceContext::push(entry))
{
}

TraceScope::~TraceScope()
{
    // Only a scope whose push succeeded pops, so a failed push never removes an enclosing scope's
    // entry.
    if (m_pushed)
        TraceContext::pop();
}

void logAndThrow(const std::function<void()> &thrower,
                 const spdlog::source_loc &where,
                 const std::string &message,
                 const boost::stacktrace::stacktrace &stack)
{
    try {
        logRecord(where, fmt::format("Throwing exception: {}", message), stack);
    } catch (...) {
        // Logging must never stop the throw.
    }
    // The callback runs before the exception leaves, and only when one has been installed.
    if (const auto &callback = terminateCallback())
        callback(message);
    thrower();
    // abort is reached only if the thrower returns without throwing, which keeps the function from
    // returning.
    std::abort();
}

void logCaughtException(const std::exception &exception,
                        const spdlog::source_loc &where,
                        const boost::stacktrace::stacktrace &stack)
{
    try {
        // Any failure while logging is swallowed, so the caller's catch block goes on as normal.
        logRecord(where, fmt::format("Caught exception: {}", exception.what()), stack);
    } catch (...) {
    }
}

void setTerminateCallback(std::function<void(const std::string &)> callback)
{
    terminateCallback() = std::move(callback);
}
