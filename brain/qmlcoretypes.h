#pragma once

#include "brain.h"
#include "controllers/ringlogdownloader.h"
#include "device/device.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Types of the module "brain" whose classes carry no annotation of their own:
// the pages know the core, the device link and the ring-log downloader as
// types (property types, enums), yet never make them.

struct QmlBrainType
{
    Q_GADGET
    QML_FOREIGN(Brain)
    QML_NAMED_ELEMENT(Brain)
    QML_UNCREATABLE("")
};

struct QmlDeviceType
{
    Q_GADGET
    QML_FOREIGN(vaxon::Device)
    QML_NAMED_ELEMENT(Device)
    QML_UNCREATABLE("")
};

struct QmlLogDownloaderType
{
    Q_GADGET
    QML_FOREIGN(RingLogDownloader)
    QML_NAMED_ELEMENT(LogDownloaderComponent)
    QML_UNCREATABLE("")
};
