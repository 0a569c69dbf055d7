#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

// One cookie store that the network access managers of several threads share
// (each through its own SharedNetworkCookieJar). The operations mean what the
// QNetworkCookieJar operations of the same names mean.
class SharedCookieJarInterface
{
public:
    virtual ~SharedCookieJarInterface() = default;

    virtual QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const = 0;
    // True when at least one cookie was stored.
    virtual bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) = 0;
    virtual bool insertCookie(const QNetworkCookie &cookie) = 0;
    virtual bool updateCookie(const QNetworkCookie &cookie) = 0;
    virtual bool deleteCookie(const QNetworkCookie &cookie) = 0;
    virtual bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const = 0;
    // Replaces the whole content.
    virtual void setAllCookies(const QList<QNetworkCookie> &cookieList) = 0;
};
