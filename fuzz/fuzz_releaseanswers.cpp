// Answers of the release service: image payloads, release searches, bundle
// lookups, manifest blobs, single release objects (both readers), the byte
// range of a partial image answer and the cache's stored release records. The
// first byte picks the reader; the rest is the answer. Any answer
// may be refused with a standard exception; none may crash.
#include "fuzzsupport.h"
#include "webservice/firmwaremeta.h"
#include "webservice/releaseanswers.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body = fuzzsupport::bytes(data + 1, size - 1);
    try {
        switch (data[0] % 8) {
        case 0: {
            const QByteArray image = releaseanswers::decodeImagePayload(body);
            // The piecewise reading of a JSON answer gives what a whole
            // parse and decode gives, whenever both read the answer.
            if (body.startsWith('{')) {
                QByteArray whole;
                try {
                    const json document = json::parse(body.cbegin(), body.cend());
                    whole = QByteArray::fromBase64(QByteArray::fromStdString(document.at("data").get<std::string>()));
                } catch (const std::exception &) {
                    break;
                }
                if (whole != image)
                    __builtin_trap();
            }
            break;
        }
        case 1:
            (void)releaseanswers::parseNewestFirmwareMetaFromReleaseSearchResponse(body);
            break;
        case 2: {
            const FirmwareBundleManifest manifest = releaseanswers::parseManifestBlobResponse(body);
            (void)bundleApplicationBlobHash(manifest);
            (void)bundleApplicationVersion(manifest);
            break;
        }
        case 3: {
            const FirmwareMeta meta(json::parse(body.cbegin(), body.cend()));
            (void)meta.checkUpgradeabilityTo(meta);
            break;
        }
        case 4: {
            // Never throws.
            const FirmwareMeta meta(QJsonDocument::fromJson(body).object());
            (void)fmt::format("{}", meta);
            break;
        }
        case 5: {
            const json record = json::from_cbor(body.cbegin(), body.cend(), true, true);
            const FirmwareMeta meta = record.get<FirmwareMeta>();
            // What was read is written and read again unchanged.
            const FirmwareMeta again = json::from_cbor(json::to_cbor(json(meta))).get<FirmwareMeta>();
            if (!(again == meta) || again.releaseNotes() != meta.releaseNotes())
                __builtin_trap();
            break;
        }
        case 6: {
            // Never throws; a range it gives is ordered and inside its length.
            if (const auto range = releaseanswers::parseContentRange(body)) {
                if (range->first < 0 || range->last < range->first
                    || (range->completeLength >= 0 && range->completeLength <= range->last))
                    __builtin_trap();
            }
            break;
        }
        case 7:
            (void)releaseanswers::parseBundleLookupRelease(body);
            break;
        }
    } catch (const std::exception &) {
    }
    return 0;
}
