#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// A plain in-memory cookie jar whose whole-list operations its owner may call.
class PublicCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;
};

// The organisation login service's own jar: memory only, never persisted or
// shared with the other web services.
class LoginCookieJar : public PublicCookieJar
{
    Q_OBJECT
public:
    using PublicCookieJar::PublicCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
};
