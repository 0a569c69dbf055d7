/*
 * Constructors and destructors of the two FIDO interfaces, plus the APDU-advertising setter, which
 * emits its signal only when the value really changes.
 */
#include "fidocontrollersource.h"
#include "fidotransport.h"

FidoControllerSource::FidoControllerSource(QObject *parent)
    : QObject(parent)
{
}

FidoControllerSource::~FidoControllerSource() = default;

void FidoControllerSource::setAdvertiseAPDU(bool advertise)
{
    if (m_advertiseAPDU == advertise)
        return;
    m_advertiseAPDU = advertise;
    emit advertiseAPDUChanged();
}

FidoTransport::FidoTransport(QObject *parent)
    : QObject(parent)
{
}

FidoTransport::~FidoTransport() = default;
