#include "persistentappstateinterface.h"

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
