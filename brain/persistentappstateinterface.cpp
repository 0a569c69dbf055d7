#include "persistentappstateinterface.h"

#include <QIODevice>

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <string>

PersistentAppStateInterface::PersistentAppStateInterface()
    : QObject(nullptr)
{
}

PersistentAppStateInterface::~PersistentAppStateInterface() = default;

QVariant PersistentAppStateInterface::queryVariant(const QString &key, const QVariant &defaultValue)
{
    const QByteArray blob = querySettings(key);
    if (blob.isEmpty())
        return defaultValue;

    QDataStream stream(blob);
    stream.setVersion(StreamVersion);
    QVariant value;
    stream >> value;
    // A blob that does not decode as exactly one value reads as absent; it is
    // left in place so that nothing is lost.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        SPDLOG_ERROR("Stored value of {} cannot be decoded (stream status {}, {} of {} bytes read); using the default",
                     key.toStdString(), int(stream.status()), stream.device() ? stream.device()->pos() : -1,
                     blob.size());
        return defaultValue;
    }
    return value;
}

void PersistentAppStateInterface::saveVariant(const QString &key, const QVariant &value)
{
    if (value.isNull()) {
        removeKey(key);
        return;
    }
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << value;
    // A value that cannot be encoded must not be stored half written.
    if (stream.status() != QDataStream::Ok) {
        SPDLOG_CRITICAL("Throwing exception: {}", "Cannot encode value");
        throw std::invalid_argument("Cannot encode value of type " + std::string(value.typeName() ? value.typeName() : "?"));
    }
    saveSettings(key, blob);
}

void PersistentAppStateInterface::logCaughtCBorException(const std::exception &exception, const char *function)
{
    SPDLOG_CRITICAL("Caught exception: {} in {}", exception.what(), function);
}

void PersistentAppStateInterface::logUnknownCBorException(const char *text)
{
    SPDLOG_CRITICAL("{}", text);
}
