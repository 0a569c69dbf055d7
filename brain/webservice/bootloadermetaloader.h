#pragma once

#include "webservice/channelreleasemetaloader.h"

#include <QtQml/qqmlregistration.h>

// The newest bootloader release of a channel (release model 3).
class BootloaderMetaLoader : public ChannelReleaseMetaLoader
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit BootloaderMetaLoader(QObject *parent = nullptr);
};
