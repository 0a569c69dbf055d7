/*
 * Configures the bootloader channel list with fixed rules and logs each change of its selected
 * channel name and xjVersion.
 */
#include "models/bootloaderchannelsmodel.h"

namespace {

// The model keeps only a reference to these rules, so they live at namespace scope for the whole
// run.
const ChannelListModel::Rules bootloaderRules{"BootloaderChannelsModel", "bootloaderVersion",
                                              "Bootloader channels JSON is {}", -1, 0, false, false, false, 3};

} // namespace

BootloaderChannelsModel::BootloaderChannelsModel(std::shared_ptr<PersistentAppStateInterface> store, QObject *parent)
    : ChannelListModel(bootloaderRules, std::move(store), QString(), QString(), QString(), parent)
{
    // Both monitors report at the constructor's own location.
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "selectedChannelName", spdlog::level::info, here);
    attachMonitor<int>(this, "xjVersion", spdlog::level::info, here);
}
