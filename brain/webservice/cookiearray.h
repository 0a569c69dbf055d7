#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QNetworkCookie>

// The stored form of the cookie jar: a data-stream list of byte arrays, each
// one cookie in its full raw Set-Cookie form (32-bit big-endian count, then
// per element a 32-bit big-endian length and the bytes).
namespace CookieArray {

QByteArray encode(const QList<QNetworkCookie> &cookies);

// The cookies of a stored value, in order (one element may hold several).
// status is Ok unless the list could not be read; the result is then empty.
// The element count is never trusted for an allocation up front.
QList<QNetworkCookie> decode(const QByteArray &bytes, QDataStream::Status *status);

} // namespace CookieArray
