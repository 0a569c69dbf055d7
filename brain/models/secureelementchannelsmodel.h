/*
 * Declares a channel list model that QML can use but not create. It adds only a constructor and a
 * selectedChannelName property, whose accessors and signal come from ChannelListModel.
 */
#pragma once

#include "models/channellistmodel.h"

#include <QtQml/qqmlregistration.h>

// Secure-element channels (release model 4); keeps unranked channels last.
class SecureElementChannelsModel : public ChannelListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName WRITE setSelectedChannelName NOTIFY
                   selectedChannelChanged)

public:
    explicit SecureElementChannelsModel(std::shared_ptr<PersistentAppStateInterface> store,
                                        QObject *parent = nullptr);
};
