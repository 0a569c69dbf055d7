#pragma once

#include "webservice/channelreleasemetaloader.h"

#include <QtQml/qqmlregistration.h>

// The newest secure-element release of a channel (release model 4).
class SecureElementMetaLoader : public ChannelReleaseMetaLoader
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit SecureElementMetaLoader(QObject *parent = nullptr);
};
