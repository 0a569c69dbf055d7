/*
 * Builds the core library's error values on std::system_error with the project's error category.
 * Each value records its source location, UTC time and trace context, and it can be compared,
 * ordered, formatted and thrown after logging. The file also converts QDateTime to and from JSON,
 * and it keeps the brain module's QML registration linked.
 */
#include "error.h"

#include "tracecontext.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

std::system_error makeBase(VaxonError code, const QString &text)
{
    // The enumerator becomes the integer value of the project category; errorCode() casts it back.
    const std::error_code errorCode(int(code), vaxonErrorCategory());
    // what() is "<text>: <key>" with a text and just "<key>" without one.
    if (text.isEmpty())
        return std::system_error(errorCode);
    return std::system_error(errorCode, text.toStdString());
}

} // namespace

// The default location uses empty strings rather than null, so the name accessors return empty
// text.
Error::Error()
    : std::system_error(std::error_code(int(VaxonError::NoError), vaxonErrorCategory()))
    , m_location{"", 0, ""}
    , m_atTime(QDateTime::currentDateTimeUtc())
{
}

Error::Error(VaxonError code, const QString &text, const QString &detail, std::source_location where)
    : std::system_error(makeBase(code, text))
    , m_text(text)
    , m_detail(detail)
    , m_location{where.file_name(), int(where.line()), where.function_name()}
    , m_atTime(QDateTime::currentDateTimeUtc())
    , m_trace(TraceContext::toByteArray())
{
}

Error::Error(const Error &other) = default;
Error &Error::operator=(const Error &other) = default;
Error::~Error() = default;

VaxonError Error::errorCode() const
{
    return VaxonError(code().value());
}

QString Error::fileName() const
{
    // The pointers are checked because a location can hold null names, and they are then read as
    // empty.
    return QString::fromUtf8(m_location.filename ? m_location.filename : "");
}

QString Error::functionName() const
{
    return QString::fromUtf8(m_location.funcname ? m_location.funcname : "");
}

uint Error::lineNumber() const
{
    return uint(m_location.line);
}

QString Error::toString() const
{
    return QString::fromStdString(fmt::format("{}", *this));
}

void Error::throwAsException() const
{
    // The stack is captured here, at the call site, before the logging and throwing begin.
    const boost::stacktrace::stacktrace stack;
    const Error copy(*this);
    logAndThrow([&copy] { throw copy; }, m_location, what(), stack);
}

bool operator==(const Error &a, const Error &b)
{
    // Location and trace do not count, but the time does: two identical errors made at different
    // milliseconds are unequal.
    return a.code().value() == b.code().value() && a.m_text == b.m_text
        && a.m_detail == b.m_detail && a.m_atTime == b.m_atTime;
}

bool operator<(const Error &a, const Error &b)
{
    if (a.code().value() != b.code().value())
        return a.code().value() < b.code().value();
    if (const int c = a.m_text.compare(b.m_text); c != 0)
        return c < 0;
    if (const int c = a.m_detail.compare(b.m_detail); c != 0)
        return c < 0;
    return a.m_atTime < b.m_atTime;
}

void to_json(nlohmann::json &json, const QDateTime &dateTime)
{
    json = dateTime.toString(Qt::ISODateWithMs).toStdString();
}

void from_json(const nlohmann::json &json, QDateTime &dateTime)
{
    QString text;
    // Null leaves the text empty, and QDateTime::fromString then yields an invalid QDateTime.
    if (json.is_string())
        text = QString::fromStdString(json.get<std::string>());
    else if (!json.is_null())
        VAXON_THROW(std::invalid_argument("Argument is not string"));
    dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Keeps the QML type registrations of the "brain" module in every program
// that uses Error: the static library would otherwise drop that object file.
void qml_register_types_brain();
// The attribute keeps this otherwise unread pointer, and with it the reference to the registration
// function, from being discarded.
[[gnu::used]] static void (*const keepBrainQmlRegistration)() = &qml_register_types_brain;
