/*
 * Shows a ChannelListModel to QML as a type that cannot be created there. It adds onlyRanked and
 * selectedChannel properties; the latter passes straight through to the base class's selected
 * channel name.
 */
#pragma once

#include "models/channellistmodel.h"

#include <QtQml/qqmlregistration.h>

// Firmware channels (or, with the kind "Bundle", bundle channels).
class FirmwareChannelsModel : public ChannelListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool onlyRanked READ onlyRanked WRITE setOnlyRanked NOTIFY onlyRankedChanged)
    Q_PROPERTY(QString selectedChannel READ selectedChannel WRITE setSelectedChannel NOTIFY selectedChannelChanged)

public:
    FirmwareChannelsModel(std::shared_ptr<PersistentAppStateInterface> store, QObject *parent = nullptr);
    FirmwareChannelsModel(std::shared_ptr<PersistentAppStateInterface> store, const QString &settingsKey,
                          const QString &defaultChannel, const QString &kind, QObject *parent = nullptr);

    // The property always reads true.
    bool onlyRanked() const { return true; }
    // Written values are dropped, so the property keeps reading true.
    void setOnlyRanked(bool) {}
    QString selectedChannel() const { return selectedChannelName(); }
    void setSelectedChannel(const QString &name) { setSelectedChannelName(name); }
};
