#pragma once

#include <QMap>
#include <QString>

#include "deviceInfo.pb.h"

// The applet versions of a GetInfo answer (its component list): each entry
// with a version goes under "group:kind" as "major.minor[.patch]"; the FIDO
// text comes from groups 3, 5 and 6 and the PIV text from groups 7, 8 and 9,
// each only while still empty.
void installedVersionsFromDeviceInfo(const deviceInfo_ResponseData &info, QMap<QString, QString> &components,
    QString &fido, QString &piv);
