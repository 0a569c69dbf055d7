/*
 * Builds firmware or bundle channel models on ChannelListModel with the firmware list rules. Both
 * properties are handed to attachMonitor at info level.
 */
#include "models/firmwarechannelsmodel.h"

FirmwareChannelsModel::FirmwareChannelsModel(std::shared_ptr<PersistentAppStateInterface> store, QObject *parent)
    : FirmwareChannelsModel(std::move(store), QString(), QString(), QString(), parent)
{
}

FirmwareChannelsModel::FirmwareChannelsModel(std::shared_ptr<PersistentAppStateInterface> store,
                                             const QString &settingsKey, const QString &defaultChannel,
                                             const QString &kind, QObject *parent)
    : ChannelListModel(channelanswers::firmwareListRules, std::move(store), settingsKey, defaultChannel, kind, parent)
{
    // One source location is captured here and shared by both monitors.
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "selectedChannel", spdlog::level::info, here);
    attachMonitor<int>(this, "xjVersion", spdlog::level::info, here);
}
