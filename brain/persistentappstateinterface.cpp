#include "persistentappstateinterface.h"

#include "storedvariantcheck.h"

#include <QIODevice>

#include "logging.h"
#include "tracecontext.h"

#include <stdexcept>
#include <string>

PersistentAppStateInterface::PersistentAppStateInterface()
    : QObject(nullptr)
{
}

PersistentAppStateInterface::~PersistentAppStateInterface() = default;

QVariant PersistentAppStateInterface::queryVariant(const QString &key, const QVariant &defaultValue)
{
    VAXON_TRACE_SCOPE();
    const QByteArray blob = querySettings(key);
    if (blob.isEmpty())
        return defaultValue;

    // Qt's stream must never see a blob it could misread (see
    // StoredVariantCheck): such a blob reads as absent and stays stored.
    if (const auto refused = StoredVariantCheck::check(blob, defaultValue.metaType())) {
        SPDLOG_ERROR("Stored value of {} cannot be decoded ({}); using the default", key, *refused);
        return defaultValue;
    }

    QDataStream stream(blob);
    stream.setVersion(StreamVersion);
    QVariant value;
    stream >> value;
    // A blob that does not decode as exactly one value reads as absent; it is
    // left in place so that nothing is lost.
    // saveVariant never stores an invalid value, so one read back means the
    // type id was not understood.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !value.isValid()) {
        SPDLOG_ERROR("Stored value of {} cannot be decoded (stream status {}, {} of {} bytes read); using the default",
                     key, int(stream.status()), stream.device() ? stream.device()->pos() : -1, blob.size());
        return defaultValue;
    }
    return value;
}

void PersistentAppStateInterface::saveVariant(const QString &key, const QVariant &value)
{
    VAXON_TRACE_SCOPE();
    if (value.isNull()) {
        removeKey(key);
        return;
    }
    // A type without stream operators would be stored as a blob that no
    // later read can decode: refuse it and keep the earlier value.
    if (!value.metaType().hasRegisteredDataStreamOperators()) {
        VAXON_THROW(std::invalid_argument(std::string("Cannot store a value of type ") + value.metaType().name()));
    }
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << value;
    saveSettings(key, blob);
}

void PersistentAppStateInterface::logCaughtCBorException(const std::exception &exception, const char *function)
{
    logCaughtException(exception, spdlog::source_loc{__FILE__, __LINE__, function}, boost::stacktrace::stacktrace());
}

void PersistentAppStateInterface::logUnknownCBorException(const char *text)
{
    SPDLOG_CRITICAL("{}", text);
}

namespace {

// Counts nesting while nlohmann's reader walks the items, building nothing;
// refusing a level ends the walk before the reader recurses into it.
class NestingLimit
{
public:
    explicit NestingLimit(int maxDepth)
        : m_maxDepth(maxDepth)
    {
    }

    bool tooDeep() const { return m_tooDeep; }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string &) { return true; }
    bool string(std::string &) { return true; }
    bool binary(nlohmann::json::binary_t &) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(std::string &) { return true; }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    bool enter()
    {
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    bool leave()
    {
        --m_depth;
        return true;
    }

    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

void PersistentAppStateInterface::checkCborNesting(const QByteArray &blob)
{
    NestingLimit limit(MaxCborDepth);
    nlohmann::json::sax_parse(blob.cbegin(), blob.cend(), &limit, nlohmann::json::input_format_t::cbor);
    if (limit.tooDeep())
        VAXON_THROW(std::invalid_argument("Stored record nests too deeply"));
}
