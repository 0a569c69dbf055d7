#include "models/secureelementchannelsmodel.h"

#include <climits>

namespace {

const ChannelListModel::Rules secureElementRules{"SecureElementChannelsModel", "secureelementVersion",
                                                 "Secure Element channels JSON is {}", -1, INT_MIN, true, false,
                                                 false, 4};

} // namespace

SecureElementChannelsModel::SecureElementChannelsModel(std::shared_ptr<PersistentAppStateInterface> store,
                                                       QObject *parent)
    : ChannelListModel(secureElementRules, std::move(store), QString(), QString(), QString(), parent)
{
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "selectedChannelName", spdlog::level::info, here);
    attachMonitor<int>(this, "xjVersion", spdlog::level::info, here);
}
