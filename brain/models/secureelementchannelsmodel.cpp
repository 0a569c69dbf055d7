/*
 * Builds the secure-element channel list on ChannelListModel with secureElementListRules, the
 * given store and three empty strings, then logs changes of selectedChannelName and xjVersion at
 * info level.
 */
#include "models/secureelementchannelsmodel.h"

SecureElementChannelsModel::SecureElementChannelsModel(std::shared_ptr<PersistentAppStateInterface> store,
                                                       QObject *parent)
    : ChannelListModel(channelanswers::secureElementListRules, std::move(store), QString(), QString(), QString(), parent)
{
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "selectedChannelName", spdlog::level::info, here);
    attachMonitor<int>(this, "xjVersion", spdlog::level::info, here);
}
