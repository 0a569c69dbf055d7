#include "firmwaremeta.h"

#include "deviceinfojson.h"
#include "storedjson.h"
#include "tracecontext.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace {

vaxon::SemanticVersion versionFrom(const json &value)
{
    return vaxon::SemanticVersion(value.get<QString>().toUtf8());
}

} // namespace

FirmwareMeta::FirmwareMeta(const json &release)
{
    using vaxon::storedjson::integerInRange;
    if (!release.is_object())
        VAXON_THROW(std::invalid_argument("JSON is not object"));
    m_version = versionFrom(release.value("version", json()));
    m_id = std::int32_t(integerInRange(release.value("id", json()), std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()));
    if (const auto notes = release.find("releaseNotes"); notes != release.end() && notes->is_string())
        m_releaseNotes = notes->get<QString>();
    if (const auto meta = release.find("releaseMeta"); meta != release.end() && meta->is_object()) {
        m_protocolVersion = versionFrom(meta->value("protocol_version", json()));
        m_fingerprintAlgorithmVersion = std::uint32_t(
            integerInRange(meta->value("fingerprint_template_version", json()), 0, std::numeric_limits<std::uint32_t>::max()));
    }
}

bool FirmwareMeta::operator==(const FirmwareMeta &other) const
{
    return m_id == other.m_id && m_version == other.m_version && m_protocolVersion == other.m_protocolVersion
        && m_fingerprintAlgorithmVersion == other.m_fingerprintAlgorithmVersion;
}
