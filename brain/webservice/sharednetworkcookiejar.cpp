/*
 * Sends each cookie-jar operation of a thread's network access manager to the shared store,
 * without using the base class's own list. A cookie set through one thread's jar is therefore seen
 * by the managers of the other threads.
 */
#include "webservice/sharednetworkcookiejar.h"

#include "webservice/sharedcookiejarinterface.h"

// Takes a share in the store's ownership, so the store stays alive while any jar still uses it.
SharedNetworkCookieJar::SharedNetworkCookieJar(std::shared_ptr<SharedCookieJarInterface> store, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_store(std::move(store))
{
}

SharedNetworkCookieJar::~SharedNetworkCookieJar() = default;

QList<QNetworkCookie> SharedNetworkCookieJar::cookiesForUrl(const QUrl &url) const
{
    return m_store->cookiesForUrl(url);
}

bool SharedNetworkCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return m_store->setCookiesFromUrl(cookieList, url);
}

bool SharedNetworkCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return m_store->insertCookie(cookie);
}

bool SharedNetworkCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return m_store->updateCookie(cookie);
}

bool SharedNetworkCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return m_store->deleteCookie(cookie);
}

bool SharedNetworkCookieJar::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    return m_store->validateCookie(cookie, url);
}
