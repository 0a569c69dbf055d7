#pragma once

// The answers the proxy program gives the browser by itself, in place of the
// app's: for a request it cannot relay, a frame it cannot read, and an app
// reply the browser would not take. Each is one compact JSON object with an
// "error" text that fits the browser's limit.

#include "browser/browserchannel.h"

#include <QByteArray>
#include <QString>

namespace ProxyAnswers {

// An "error" reply to `original` (a request or an app reply), naming its
// client the way the app's replies do. A client identifier that would carry
// the reply past `limit` is left out: the browser closes the port on a
// message above its limit, and an error it can read serves it better.
QByteArray error(const QByteArray &original, const QString &text, quint32 limit = BrowserChannel::MaxMessageSize);

// The error text for a frame length the proxy refuses; it names the length
// as the sender wrote it (a sender with signed lengths sees its negative one).
QString badLength(quint32 length, quint32 limit = BrowserChannel::MaxMessageSize);

} // namespace ProxyAnswers
