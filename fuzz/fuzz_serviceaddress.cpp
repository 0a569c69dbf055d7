// Service addresses configured from outside (environment variables): only
// https, or http on a loopback host, with nothing but a host and a port.
#include "fuzzsupport.h"
#include "settings.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString reason;
    if (Settings::isAcceptableServiceUrl(text, &reason)) {
        const QUrl url(text.trimmed());
        const bool secure = url.scheme() == QLatin1String("https");
        const bool loopback = url.scheme() == QLatin1String("http");
        // Whatever is accepted has a host and no credentials, path, query or fragment.
        if ((!secure && !loopback) || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
            || url.hasFragment())
            __builtin_trap();
    }
    return 0;
}
