/*
 * Each override here passes its call straight to the base class, so both jars keep
 * QNetworkCookieJar's own in-memory rules for accepting, matching, storing and removing cookies.
 */
#include "webservice/publiccookiejar.h"

// Qt's default check refuses, among others, a cookie whose domain does not match the host of the
// URL it came from.
bool PublicCookieJar::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    return QNetworkCookieJar::validateCookie(cookie, url);
}

QList<QNetworkCookie> LoginCookieJar::cookiesForUrl(const QUrl &url) const
{
    return PublicCookieJar::cookiesForUrl(url);
}

bool LoginCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return PublicCookieJar::setCookiesFromUrl(cookieList, url);
}

bool LoginCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return PublicCookieJar::insertCookie(cookie);
}

bool LoginCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return PublicCookieJar::updateCookie(cookie);
}

bool LoginCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return PublicCookieJar::deleteCookie(cookie);
}
