/*
 * Parses release service answers that were already fetched, and keeps no state. A single release
 * body becomes a FirmwareMeta, and a channel list becomes FirmwareChannel records that are
 * filtered and ordered by a kind's ListRules. The three rule tables give each field in ListRules'
 * declaration order.
 */
#include "webservice/channelanswers.h"

#include "logging.h"
#include "webservice/webrequest.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <climits>

namespace channelanswers {

// Firmware: unranked channels are left out; rank ascending, name, version.
const ListRules firmwareListRules{"FirmwareChannelsModel", "firmwareVersion", "FW channels JSON is {}", INT_MAX,
                                  INT_MIN, false, true, true, 0};
// Bootloader: model 3; only ranks of 0 or more; rank descending, then name.
const ListRules bootloaderListRules{"BootloaderChannelsModel", "bootloaderVersion", "Bootloader channels JSON is {}",
                                    -1, 0, false, false, false, 3};
// Secure element: model 4; every channel, unranked ones as -1; rank descending, then name.
const ListRules secureElementListRules{"SecureElementChannelsModel", "secureelementVersion",
                                       "Secure Element channels JSON is {}", -1, INT_MIN, true, false, false, 4};

std::optional<FirmwareMeta> readReleaseAnswer(const QByteArray &body, QString *problem)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A parse error and a valid document that is not an object, such as an array, are both
    // rejected. problem gets the parser's message in the first case and a fixed text in the
    // second.
    if (!document.isObject()) {
        if (problem)
            *problem = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return FirmwareMeta(document.object());
}

QList<FirmwareChannel> parseChannelList(const QJsonDocument &document, const ListRules &rules, int wantedModelId,
                                        const QString &modelKind)
{
    QList<FirmwareChannel> channels;
    const QJsonArray elements = document.array(); // an object body has no elements
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const QJsonObject model = element.value(QStringLiteral("model")).toObject();
        const QString modelName = model.value(QStringLiteral("name")).toString();
        const int modelId = model.value(QStringLiteral("id")).toInt();
        const QString metadata = element.value(QStringLiteral("metadata")).toString();
        SPDLOG_INFO("META JSON {}", vaxon::web::bodyForLog(metadata.toUtf8()));
        // A non-zero wantedModelId wins over the name. With model 3, an element of model 3 is kept
        // whatever its model name. A wantedModelId of 0 compares the model's name with modelKind
        // instead.
        const bool listed = wantedModelId != 0 ? modelId == wantedModelId : modelName == modelKind;
        if (!listed)
            continue;
        const QJsonValue rankValue = element.value(QStringLiteral("stabilityRank"));
        // Only an absent or null stabilityRank takes rankWhenMissing. A value that is present but
        // not a number reads as 0 through toInt.
        const int rank = rankValue.isUndefined() || rankValue.isNull() ? rules.rankWhenMissing : rankValue.toInt();
        const QString name = element.value(QStringLiteral("name")).toString();
        const QString version = element.value(QStringLiteral("fwVersion")).toString();
        // With the firmware rules (missing is INT_MAX, not kept) only unranked elements drop. With
        // the bootloader rules (missing is -1, lowest is 0) every negative rank drops. The
        // secure-element rules keep everything. A real rank equal to rankWhenMissing counts as
        // unranked.
        if ((rank == rules.rankWhenMissing && !rules.keepUnranked) || rank < rules.lowestKeptRank)
            continue;
        if (rules.logRecords) {
            channels.append(FirmwareChannel(name, rank, version, metadata));
        } else {
            FirmwareChannel channel;
            channel.name = name;
            channel.stabilityRank = rank;
            channel.fwVersion = version;
            channel.metadata = metadata;
            channels.append(channel);
        }
    }
    if (rules.lowestRankFirst) {
        // FirmwareChannel's own operator< decides this order.
        std::sort(channels.begin(), channels.end());
    } else {
        // Ranks 2, 0, 2 with names b, x, a come out as a(2), b(2), x(0). Names compare
        // case-sensitively, so "Z" sorts before "a".
        std::sort(channels.begin(), channels.end(), [](const FirmwareChannel &a, const FirmwareChannel &b) {
            if (a.stabilityRank != b.stabilityRank)
                return a.stabilityRank > b.stabilityRank;
            return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
        });
    }
    return channels;
}

} // namespace channelanswers
