/*
 * Bootloader channel list for QML, built only from C++, whose onlyRanked property stays true.
 */
#pragma once

#include "models/channellistmodel.h"

#include <QtQml/qqmlregistration.h>

// Bootloader channels (release model 3).
class BootloaderChannelsModel : public ChannelListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool onlyRanked READ onlyRanked WRITE setOnlyRanked NOTIFY onlyRankedChanged)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName WRITE setSelectedChannelName NOTIFY
                   selectedChannelChanged)

public:
    explicit BootloaderChannelsModel(std::shared_ptr<PersistentAppStateInterface> store, QObject *parent = nullptr);

    // The setter ignores its argument, so the value never changes.
    bool onlyRanked() const { return true; }
    void setOnlyRanked(bool) {}
};
