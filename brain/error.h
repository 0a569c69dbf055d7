#pragma once

#include "formatters.h"
#include "vaxonerrorcategory.h"
#include "vaxonerrorcodes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json_fwd.hpp>
#include <spdlog/common.h>

#include <source_location>
#include <system_error>

// The error value of the core library. It is handed back to callers (as an
// optional or a variant alternative), carried by Qt signals to QML as the value
// type "vaxonErrorType", and thrown as an exception (always through
// throwAsException, so that every throw is logged first).
//
// what() is the text, ": " and the code's key name ("GeneralError"), or just the
// key name when the text is empty.
class Error : public std::system_error
{
    Q_GADGET
    QML_NAMED_ELEMENT(vaxonErrorType)
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
    Q_PROPERTY(QString detail READ detail CONSTANT FINAL)
    Q_PROPERTY(VaxonErrorCodes::VaxonError errorCode READ errorCode CONSTANT FINAL)
    Q_PROPERTY(QString fileName READ fileName CONSTANT FINAL)
    Q_PROPERTY(QString functionName READ functionName CONSTANT FINAL)
    Q_PROPERTY(uint lineNumber READ lineNumber CONSTANT FINAL)
    Q_PROPERTY(QDateTime atTime READ atTime CONSTANT FINAL)

public:
    // Code NoError, what() "NoError", empty texts and location, empty trace.
    Error();
    // Remembers where it was made (file, line, full function signature), the
    // current UTC time and the calling thread's trace context.
    Error(VaxonError code, const QString &text, const QString &detail,
          std::source_location where = std::source_location::current());
    Error(const Error &other);
    Error &operator=(const Error &other);
    ~Error() override;

    VaxonError errorCode() const;
    QString text() const { return m_text; }
    QString detail() const { return m_detail; }
    QString fileName() const;
    QString functionName() const;
    uint lineNumber() const;
    QDateTime atTime() const { return m_atTime; }
    const spdlog::source_loc &location() const { return m_location; }
    QByteArray trace() const { return m_trace; }

    // "Error(<what>, detail=<detail>, at <file>:<line>:<function> on <time>)"
    Q_INVOKABLE QString toString() const;

    // Logs the throw (with this error's own location) and throws a copy.
    [[noreturn]] void throwAsException() const;

    // Equal when code, text, detail and time are equal.
    friend bool operator==(const Error &a, const Error &b);
    // Ordered by code, text, detail, then time.
    friend bool operator<(const Error &a, const Error &b);

private:
    QString m_text;
    QString m_detail;
    spdlog::source_loc m_location;
    QDateTime m_atTime;
    QByteArray m_trace;
};

Q_DECLARE_METATYPE(Error)

template <>
struct fmt::formatter<Error> : vaxon::fmtdetail::IgnoreSpec
{
    template <typename Context>
    auto format(const Error &error, Context &ctx) const -> decltype(ctx.out())
    {
        const char *what = error.what();
        const auto &where = error.location();
        return fmt::format_to(ctx.out(), "Error({}, detail={}, at {}:{}:{} on {})",
                              (what && *what) ? what : "Unknown exception", error.detail(),
                              where.filename ? where.filename : "", where.line,
                              where.funcname ? where.funcname : "", error.atTime());
    }
};

// QDateTime in stored JSON records: ISO 8601 with milliseconds. Reading accepts
// a string (an unparsable one gives an invalid QDateTime) or null; anything else
// throws std::invalid_argument "Argument is not string".
void to_json(nlohmann::json &json, const QDateTime &dateTime);
void from_json(const nlohmann::json &json, QDateTime &dateTime);
