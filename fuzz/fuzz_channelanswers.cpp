// Channel answers of the release service: the release of a channel as the
// bootloader and secure-element loaders read it, and the channel list as the
// three channel models read it. The first byte picks the reader and the list
// rules; the rest is the answer. None may crash or throw.
#include "fuzzsupport.h"
#include "webservice/channelanswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body = fuzzsupport::bytes(data + 1, size - 1);
    const int pick = data[0] % 6;
    if (pick == 0) {
        QString problem;
        if (const auto release = channelanswers::readReleaseAnswer(body, &problem))
            (void)release->checkUpgradeabilityTo(*release);
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    switch (pick) {
    case 1: (void)channelanswers::parseChannelList(document, channelanswers::firmwareListRules, 1, QString()); break;
    case 2:
        (void)channelanswers::parseChannelList(document, channelanswers::firmwareListRules, 0, QStringLiteral("Bundle"));
        break;
    case 3: (void)channelanswers::parseChannelList(document, channelanswers::bootloaderListRules, 3, QString()); break;
    default:
        (void)channelanswers::parseChannelList(document, channelanswers::secureElementListRules, 4, QString());
        break;
    }
    return 0;
}
