/*
 * Reads the component versions of a decoded device info answer into a map and two summary texts.
 * Groups without items and entries without a version are skipped. The patch number is added only
 * when present.
 */
#include "deviceinfoversions.h"

#include <algorithm>
#include <iterator>

void installedVersionsFromDeviceInfo(const deviceInfo_ResponseData &info, QMap<QString, QString> &components,
    QString &fido, QString &piv)
{
    if (!info.has_componentVersions)
        return;
    const auto &versions = info.componentVersions;
    // Counts from the message are capped at the fixed array sizes, so a larger count never reads
    // past an array's end.
    const pb_size_t groups = std::min<pb_size_t>(versions.entry_count, pb_size_t(std::size(versions.entry)));
    for (pb_size_t g = 0; g < groups; ++g) {
        const auto &group = versions.entry[g];
        if (!group.has_items)
            continue;
        const pb_size_t count = std::min<pb_size_t>(group.items.item_count, pb_size_t(std::size(group.items.item)));
        for (pb_size_t i = 0; i < count; ++i) {
            const auto &entry = group.items.item[i];
            if (!entry.has_version)
                continue;
            const QString text = entry.version.has_patch
                ? QStringLiteral("%1.%2.%3").arg(entry.version.major).arg(entry.version.minor).arg(entry.version.patch)
                : QStringLiteral("%1.%2").arg(entry.version.major).arg(entry.version.minor);
            // A repeated group and item pair overwrites the earlier text in the map.
            components.insert(QStringLiteral("%1:%2").arg(group.componentId).arg(entry.itemId), text);
            const uint32_t id = group.componentId;
            // Only the first matching entry fills fido or piv; later entries still reach the map.
            if ((id == 3 || id == 5 || id == 6) && fido.isEmpty())
                fido = text;
            if ((id == 7 || id == 8 || id == 9) && piv.isEmpty())
                piv = text;
        }
    }
}
