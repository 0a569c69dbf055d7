#pragma once

#include <QObject>

#include <functional>

// The web clients' one question to the connectivity service: may a request
// go out now, and if not, run it again once the network is back.
namespace vaxon::web {

// True when requests must wait (no network, or the user chose offline mode).
// Reads plain copies of the flags: callable from any thread.
bool networkBlocked();

// When requests are blocked and the caller is on the connectivity service's
// thread, keeps the callback and runs it once, on context's thread, at the
// first moment requests may go out again (never when context is gone by then),
// and returns true. Otherwise drops the callback and returns false: the caller
// proceeds now.
bool deferUntilOnline(QObject *context, std::function<void()> callback);

} // namespace vaxon::web
