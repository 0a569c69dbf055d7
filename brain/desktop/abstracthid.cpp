/*
 * Supplies the FIDO report descriptor bytes and the refused permission answer of DummyHid.
 */
#include "desktop/abstracthid.h"

#include <QTimer>

QByteArray AbstractHid::fidoReportDescriptor()
{
    return QByteArray::fromHex("06D0F10901A10109201500" "26FF007508954081020921150026FF00750895409102C0");
}

void DummyHid::requestPermission(PermissionCallback callback)
{
    // Posted to the event loop, so the refusal arrives only after this call returns.
    QTimer::singleShot(0, this, [callback = std::move(callback)] { callback(false); });
}
