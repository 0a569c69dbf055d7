#pragma once

// Readers of the release service's channel answers, apart from the classes
// that ask for them: the release of a channel (bootloader and secure-element
// loaders) and the channel list (channel models).

#include "webservice/firmwaremeta.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <optional>

namespace channelanswers {

// The release of a success answer; empty when the body is not a JSON object
// (why goes to problem).
std::optional<FirmwareMeta> readReleaseAnswer(const QByteArray &body, QString *problem = nullptr);

// How one kind of channel model reads a channel list.
struct ListRules
{
    const char *className;       // translation context
    const char *versionRoleName; // the fourth role
    const char *jsonLog;         // "FW channels JSON is {}", ...
    int rankWhenMissing;         // rank of an element without "stabilityRank"
    int lowestKeptRank;          // records ranked below are left out
    bool keepUnranked;           // whether rankWhenMissing itself is kept
    bool lowestRankFirst;        // order: rank ascending (else descending), then name
    bool logRecords;             // records are built through FirmwareChannel's logging constructor
    int fixedModelId;            // 0: the firmware model of xjVersion, or the kind's model name
};

// The rules of the firmware (and bundle), bootloader and secure-element lists.
extern const ListRules firmwareListRules;
extern const ListRules bootloaderListRules;
extern const ListRules secureElementListRules;

// The channels of a list answer that a kind lists, in its order.
// wantedModelId: the release model listed (0: match modelKind by name).
QList<FirmwareChannel> parseChannelList(const QJsonDocument &document, const ListRules &rules, int wantedModelId,
                                        const QString &modelKind);

} // namespace channelanswers
