#include "website.h"

#include "logging.h"
#include "settings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

QString WebSite::baseUrl()
{
    return Settings::serviceBaseUrl(AddressVariable, QStringLiteral("https://www.vaxonring.com"));
}

bool WebSite::isPlainMailbox(const QString &address)
{
    // Letters, digits and the usual local-part marks, one '@', a dotted host:
    // nothing that could add a header, a query or another recipient.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    return plain.match(address).hasMatch();
}

QString WebSite::supportMailbox()
{
    static const QString builtIn = QStringLiteral("support@vaxonring.com");
    const QString configured = qEnvironmentVariable(MailboxVariable).trimmed();
    if (configured.isEmpty())
        return builtIn;
    if (!isPlainMailbox(configured)) {
        SPDLOG_WARN("{} is not a plain mail address; using the built-in support mailbox", MailboxVariable);
        return builtIn;
    }
    return configured;
}

QString WebSite::supportMailUrl(const QString &subject, const QString &body)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportMailbox());
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool WebSite::embeddedPagesAvailable()
{
    // The web engine's start-up shares the OpenGL contexts; nothing else in
    // this program asks for that.
    return QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
}
