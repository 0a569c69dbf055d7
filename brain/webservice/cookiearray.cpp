/*
 * Converts the cookie jar to and from bytes in QDataStream's list-of-byte-arrays layout, reading
 * that layout by hand when decoding.
 */
#include "webservice/cookiearray.h"

namespace CookieArray {

QByteArray encode(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> elements;
    elements.reserve(cookies.size());
    for (const QNetworkCookie &cookie : cookies)
        elements.append(cookie.toRawForm(QNetworkCookie::Full));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << elements;
    return bytes;
}

QList<QNetworkCookie> decode(const QByteArray &bytes, QDataStream::Status *status)
{
    QDataStream in(bytes);
    // Read element by element: QDataStream's list reader reserves the stored
    // count first, so a damaged count could ask for gigabytes.
    quint32 count = 0;
    in >> count;
    QList<QByteArray> elements;
    // Stops at the first failed read, so a count larger than the data ends as ReadPastEnd after at
    // most the elements really present.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray element;
        in >> element;
        if (in.status() == QDataStream::Ok)
            elements.append(element);
    }
    *status = in.status();
    // Any read error drops even the elements already read.
    if (in.status() != QDataStream::Ok)
        return {};
    QList<QNetworkCookie> cookies;
    for (const QByteArray &element : std::as_const(elements))
        cookies.append(QNetworkCookie::parseCookies(element));
    return cookies;
}

} // namespace CookieArray
