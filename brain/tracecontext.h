#pragma once

#include <QByteArray>

#include <boost/stacktrace/stacktrace.hpp>
#include <spdlog/common.h>

#include <exception>
#include <functional>
#include <string>

// One open traced scope: the same three fields, in the same order, as the
// logger's source location. Both texts are static strings from the compiler.
struct TraceEntry
{
    const char *file = nullptr;
    int line = 0;
    const char *function = nullptr;
};

// The calling thread's stack of open traced scopes (outermost first). Each
// thread has its own stack; no locking is needed or done.
class TraceContext
{
public:
    // Returns false when the entry could not be stored (out of memory).
    static bool push(const TraceEntry &entry) noexcept;
    static void pop() noexcept;
    static std::size_t depth() noexcept;

    // One line "<function>:<line> @ <file base name>\n" per open scope,
    // outermost first; empty when no scope is open.
    static QByteArray toByteArray();
};

// Keeps one entry on the calling thread's trace stack for its lifetime.
class TraceScope
{
public:
    explicit TraceScope(const TraceEntry &entry) noexcept;
    ~TraceScope();

    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;

private:
    bool m_pushed;
};

#define VAXON_TRACE_CONCAT_INNER(a, b) a##b
#define VAXON_TRACE_CONCAT(a, b) VAXON_TRACE_CONCAT_INNER(a, b)

// Opens a traced scope for the rest of the enclosing block, naming this file,
// line and the full function signature.
#define VAXON_TRACE_SCOPE()                                                   \
    const ::TraceScope VAXON_TRACE_CONCAT(vaxonTraceScope_, __LINE__)         \
    {                                                                         \
        ::TraceEntry { __FILE__, __LINE__, __PRETTY_FUNCTION__ }              \
    }

// The logger's source location of the current line (short function name).
#define VAXON_SOURCE_LOC                                                      \
    ::spdlog::source_loc { __FILE__, __LINE__, SPDLOG_FUNCTION }

// Logs "Throwing exception: <message>", "Stack frame:" and one line per frame of
// `stack` at level critical with `where` as the location, flushes the default
// logger, calls the throw callback and then runs `thrower`, which must throw.
[[noreturn]] void logAndThrow(const std::function<void()> &thrower,
                              const spdlog::source_loc &where,
                              const std::string &message,
                              const boost::stacktrace::stacktrace &stack);

// Logs "Caught exception: <what>" with the same stack lines and returns.
void logCaughtException(const std::exception &exception,
                        const spdlog::source_loc &where,
                        const boost::stacktrace::stacktrace &stack);

// Replaces the process-wide callback that sees the message of every throw made
// through logAndThrow. Install it during start-up, before any throw.
void setTerminateCallback(std::function<void(const std::string &)> callback);

namespace vaxon {

// Throws a copy of `exception` through logAndThrow with its what() text.
template <typename Exception>
[[noreturn]] void throwLogged(const Exception &exception, const spdlog::source_loc &where)
{
    const boost::stacktrace::stacktrace stack;
    logAndThrow([&exception] { throw exception; }, where, exception.what(), stack);
}

} // namespace vaxon

// Throws a standard exception (or any type with what()) through logAndThrow:
//   VAXON_THROW(std::invalid_argument("Invalid service type"));
#define VAXON_THROW(exception) ::vaxon::throwLogged((exception), VAXON_SOURCE_LOC)

// In a catch block: logs the caught exception with the stack at the catch site.
#define VAXON_LOG_CAUGHT(exception)                                           \
    ::logCaughtException((exception), VAXON_SOURCE_LOC, ::boost::stacktrace::stacktrace())
