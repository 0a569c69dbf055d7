/*
 * Registers two static HTML pages on the local server, a support page and a contact page, each
 * linking to the other. Both are built by htmlPage, which wraps a body in a shared styled
 * document.
 */
#include "services/supportsiteservice.h"

#include "services/localwebservices.h"

namespace vaxon::sim {

namespace {

ServiceAnswer htmlPage(const QString &title, const QString &body)
{
    // The page script stores the path in local storage inside try/catch, so a browser that refuses
    // storage still shows the page without a script error.
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
        "<style>body{font-family:sans-serif;background:#13121a;color:#f9fafb;margin:24px}"
        "a{color:#b5a1f4}</style></head>\n<body>%2\n"
        "<script>try { localStorage.setItem('visited', location.pathname); } catch (e) {}</script>"
        "</body></html>\n")
                             .arg(title, body);
    return {200, page.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8")};
}

} // namespace

SupportSiteService::SupportSiteService(LocalWebServices &server)
{
    // Neither handler reads the request, so every GET on these paths gets the same page.
    server.addRoute("GET", QString::fromLatin1(SupportPath), [](const ReceivedRequest &) {
        return htmlPage(QStringLiteral("Vaxon Support"),
                        QStringLiteral("<h1>Vaxon Support</h1><p>Answers to common questions about your "
                                       "device.</p><p><a id=\"contact\" href=\"%1\">Contact the support "
                                       "team</a></p>")
                            .arg(QString::fromLatin1(ContactPath)));
    });
    server.addRoute("GET", QString::fromLatin1(ContactPath), [](const ReceivedRequest &) {
        return htmlPage(QStringLiteral("Contact Vaxon Support"),
                        QStringLiteral("<h1>Contact us</h1><p>Write to the support team; we answer within "
                                       "two working days.</p><p><a id=\"back\" href=\"%1\">Back to "
                                       "support</a></p>")
                            .arg(QString::fromLatin1(SupportPath)));
    });
}

} // namespace vaxon::sim
