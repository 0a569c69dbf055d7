// vaxon-app-browser-proxy: the native-messaging host that the browser starts.
// The browser passes its own arguments (the extension's origin, a window
// handle); none of them changes what this program does.

#include "browser/browserchannel.h"
#include "browserproxy.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    BrowserProxy proxy(STDIN_FILENO, STDOUT_FILENO, BrowserChannel::serverName());
    QObject::connect(&proxy, &BrowserProxy::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    return app.exec();
}
