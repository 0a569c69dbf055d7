#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <memory>

class SharedCookieJarInterface;

// The cookie jar installed in each thread's network access manager. It keeps
// no cookies of its own: every operation goes to the shared store, which it
// keeps alive.
class SharedNetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit SharedNetworkCookieJar(std::shared_ptr<SharedCookieJarInterface> store, QObject *parent = nullptr);
    ~SharedNetworkCookieJar() override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

protected:
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;

private:
    const std::shared_ptr<SharedCookieJarInterface> m_store;
};
