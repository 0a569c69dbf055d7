#pragma once

#include <QMap>
#include <QString>

#include "deviceInfo.pb.h"

// Turns the component list of a device-information answer into version texts:
// one label per versioned item under "<group>:<item>", and the first FIDO
// (groups 3, 5, 6) and PIV (groups 7, 8, 9) applet versions. Group 4 and
// unknown groups only get their labels. Nothing is cleared first: a label
// already present is replaced, a non-empty fidoVersion or pivVersion is kept.
void formatComponentVersions(const deviceInfo_ResponseData &info, QMap<QString, QString> &labels,
                             QString &fidoVersion, QString &pivVersion);
