/*
 * Holds at most one inhibit on the session bus's screen-saver service. inhibit stores the cookie
 * the service returns, release hands it back through UnInhibit, and the destructor releases any
 * cookie still held. inhibit while a cookie is held, and release without one, do nothing. Every
 * call blocks the caller for up to two seconds.
 */
#include "host/freedesktopkeepawake.h"

#include "logging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
constexpr int CallTimeoutMs = 2000;

QDBusMessage callScreenSaver(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(FreedesktopKeepAwake::ServiceName),
                                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
    message.setArguments(arguments);
    // A timeout or an error reply comes back as an error message, so the QDBusReply built from it
    // reports itself invalid.
    return QDBusConnection::sessionBus().call(message, QDBus::Block, CallTimeoutMs);
}
} // namespace

FreedesktopKeepAwake::FreedesktopKeepAwake() = default;

FreedesktopKeepAwake::~FreedesktopKeepAwake()
{
    if (m_cookie)
        release();
}

bool FreedesktopKeepAwake::serviceAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() may be null, so it is checked before the registration query.
    const bool available = bus.isConnected() && bus.interface()
                           && bus.interface()->isServiceRegistered(QString::fromLatin1(ServiceName)).value();
    // m_absenceLogged keeps this message to one line per object, however often the service is
    // missing.
    if (!available && !m_absenceLogged) {
        SPDLOG_INFO("No freedesktop screen-saver service on the session bus: keep-awake does nothing");
        m_absenceLogged = true;
    }
    return available;
}

void FreedesktopKeepAwake::inhibit()
{
    if (m_cookie || !serviceAvailable())
        return;
    const QDBusReply<unsigned int> reply = callScreenSaver(
        QStringLiteral("Inhibit"), {QCoreApplication::applicationName(), QStringLiteral("Ring operation in progress")});
    if (!reply.isValid()) {
        SPDLOG_WARN("Screen-saver inhibit failed: {}", reply.error().message());
        return;
    }
    m_cookie = reply.value();
}

void FreedesktopKeepAwake::release()
{
    if (!m_cookie)
        return;
    const unsigned int cookie = *m_cookie;
    // The cookie is cleared before the call, so a failed UnInhibit is not retried and the next
    // inhibit asks afresh.
    m_cookie.reset();
    const QDBusReply<void> reply = callScreenSaver(QStringLiteral("UnInhibit"), {cookie});
    if (!reply.isValid())
        SPDLOG_WARN("Screen-saver release failed: {}", reply.error().message());
}
