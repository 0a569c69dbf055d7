#include "webservice/releaseanswers.h"

#include "logging.h"
#include "tracecontext.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

using nlohmann::json;

namespace releaseanswers {

QByteArray decodeImagePayload(const QByteArray &body)
{
    if (body.startsWith('{')) {
        const json document = json::parse(body.cbegin(), body.cend());
        const auto data = document.is_object() ? document.find("data") : document.end();
        if (!document.is_object() || data == document.end() || !data->is_string())
            VAXON_THROW(std::runtime_error("Malformed firmware image response"));
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(data->get<std::string>()));
        if (bytes.isEmpty())
            VAXON_THROW(std::runtime_error("Received empty data"));
        return bytes;
    }
    if (body.isEmpty())
        VAXON_THROW(std::runtime_error("Received empty data"));
    return body;
}

std::optional<FirmwareMeta> parseNewestFirmwareMetaFromReleaseSearchResponse(
    const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    if (!document.is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    if (document.contains("id") && document.contains("version"))
        return FirmwareMeta(document);
    const auto embedded = document.find("_embedded");
    if (embedded == document.end() || !embedded->is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    const auto releases = embedded->find("releases");
    if (releases == embedded->end() || !releases->is_array())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));

    const json *newest = nullptr;
    std::int64_t newestId = 0;
    for (const json &release : *releases) {
        if (!release.is_object())
            continue;
        const auto id = release.find("id");
        if (id == release.end() || !id->is_number_integer())
            continue;
        // The id as a signed 32-bit number, as the service numbers releases.
        const auto value = std::int64_t(std::int32_t(id->get<std::int64_t>()));
        if (!newest || value > newestId) {
            newest = &release;
            newestId = value;
        }
    }
    if (!newest)
        return std::nullopt;
    if (releases->size() > 1)
        SPDLOG_WARN("Multiple releases matched a version lookup (count={}); selecting release id {}", releases->size(),
                    newestId);
    return FirmwareMeta(*newest);
}

std::optional<FirmwareMeta> parseBundleLookupRelease(const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    const auto embedded = document.is_object() ? document.find("_embedded") : document.end();
    if (document.is_object() && embedded != document.end() && !document.contains("id")) {
        const auto releases = embedded->is_object() ? embedded->find("releases") : embedded->end();
        if (embedded->is_object() && releases != embedded->end() && releases->is_array() && releases->empty())
            return std::nullopt;
        VAXON_THROW(std::runtime_error("Release lookup answered a release search, not one release"));
    }
    return FirmwareMeta(document);
}

FirmwareBundleManifest parseManifestBlobResponse(const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    const auto data = document.is_object() ? document.find("data") : document.end();
    if (!document.is_object() || data == document.end() || !data->is_string())
        VAXON_THROW(std::runtime_error("Release manifest response missing data"));
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(data->get<std::string>()));
    if (decoded.isEmpty())
        VAXON_THROW(std::runtime_error("Decoded release manifest is empty"));
    return parseReleaseManifest(json::parse(decoded.cbegin(), decoded.cend()));
}

} // namespace releaseanswers
