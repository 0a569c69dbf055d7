/*
 * Walks the nested component list of a device-information answer, bounding each decoded count by
 * its array's size. It writes one version text per item that has a version. Group ids decide which
 * items may also set the FIDO and PIV versions, and the first one met in array order wins.
 */
#include "webservice/componentversions.h"

#include <algorithm>
#include <iterator>

namespace {

QString versionText(const deviceInfo_Version &version)
{
    // Version 1.2 with patch 3 gives "1.2.3". Without has_patch it gives "1.2", even when patch
    // holds a value.
    if (version.has_patch)
        return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
    return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
}

bool isFidoGroup(uint32_t group)
{
    return group == 3 || group == 5 || group == 6;
}

bool isPivGroup(uint32_t group)
{
    return group == 7 || group == 8 || group == 9;
}

} // namespace

void formatComponentVersions(const deviceInfo_ResponseData &info, QMap<QString, QString> &labels,
                             QString &fidoVersion, QString &pivVersion)
{
    if (!info.has_componentVersions)
        return;
    const deviceInfo_ComponentVersions &groups = info.componentVersions;
    // The counts come from the decoder; never read past the arrays whatever they say.
    const auto groupCount = std::min<std::size_t>(groups.entry_count, std::size(groups.entry));
    for (std::size_t g = 0; g < groupCount; ++g) {
        const deviceInfo_ComponentEntry &group = groups.entry[g];
        if (!group.has_items)
            continue;
        const auto itemCount = std::min<std::size_t>(group.items.item_count, std::size(group.items.item));
        for (std::size_t i = 0; i < itemCount; ++i) {
            const deviceInfo_ComponentItem &item = group.items.item[i];
            if (!item.has_version)
                continue;
            const QString text = versionText(item.version);
            // Group 5, item 2 gets the key "5:2". A later entry with the same ids replaces the
            // text.
            labels.insert(QStringLiteral("%1:%2").arg(group.componentId).arg(item.itemId), text);
            if (isFidoGroup(group.componentId)) {
                if (fidoVersion.isEmpty())
                    fidoVersion = text;
            } else if (isPivGroup(group.componentId)) {
                if (pivVersion.isEmpty())
                    pivVersion = text;
            }
        }
    }
}
