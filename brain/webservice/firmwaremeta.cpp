/*
 * Reads firmware release descriptions from nlohmann or Qt JSON into FirmwareMeta, decides whether
 * one release may replace another, and writes FirmwareMeta to a stored JSON record and reads it
 * back. FirmwareImage hands an uploader consecutive copied slices of an image whose bytes may be
 * borrowed from memory kept alive by a shared backing object. FirmwareChannel orders channels by
 * stability rank, then name, then firmware version.
 */
#include "firmwaremeta.h"

#include "deviceinfojson.h"
#include "logging.h"
#include "webservice/webrequest.h"
#include "storedjson.h"
#include "tracecontext.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace {

vaxon::SemanticVersion versionFrom(const json &value)
{
    // The value must hold a string; its UTF-8 bytes are parsed by SemanticVersion.
    return vaxon::SemanticVersion(value.get<QString>().toUtf8());
}

// The protocol version beyond which this application cannot talk to a ring.
const vaxon::SemanticVersion &newestSupportedProtocol()
{
    static const vaxon::SemanticVersion version(QByteArrayLiteral("6.1.0"));
    return version;
}

bool hasTwoDots(const vaxon::SemanticVersion &version)
{
    // Example: "1.2.3" has two dots, while "1.2" and "1.2.3-rc.1" do not.
    return version.rawText.count('.') == 2;
}

} // namespace

FirmwareMeta::FirmwareMeta(std::int32_t id, vaxon::SemanticVersion version)
    : m_id(id)
    , m_version(std::move(version))
{
}

FirmwareMeta::FirmwareMeta(const json &release)
{
    using vaxon::storedjson::integerInRange;
    if (!release.is_object())
        VAXON_THROW(std::invalid_argument("JSON is not object"));
    // Version and id are required: a missing key gives a null json, which versionFrom or
    // integerInRange must turn away. Release notes and release meta are read only when present
    // with the right type.
    m_version = versionFrom(release.value("version", json()));
    // The id is range-checked against int32 before the cast, so the cast cannot wrap.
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

FirmwareMeta::FirmwareMeta(const QJsonObject &release)
{
    // An empty object leaves every field at its default.
    if (release.isEmpty())
        return;
    m_version = vaxon::SemanticVersion(release.value(QLatin1String("version")).toString().toUtf8());
    // A missing or non-integer id becomes 0.
    m_id = release.value(QLatin1String("id")).toInt(0);
    if (const QJsonValue notes = release.value(QLatin1String("releaseNotes")); notes.isString())
        m_releaseNotes = notes.toString();
    if (release.contains(QLatin1String("releaseMeta"))) {
        // The bootloader and secure-element answers carry the release meta as a JSON text.
        const QJsonObject meta =
            QJsonDocument::fromJson(release.value(QLatin1String("releaseMeta")).toString().toUtf8()).object();
        m_protocolVersion = vaxon::SemanticVersion(meta.value(QLatin1String("protocol_version")).toString().toUtf8());
        m_fingerprintAlgorithmVersion =
            std::uint32_t(meta.value(QLatin1String("fingerprint_template_version")).toInt(0));
    }
}

FirmwareMeta::UpgradeCheck FirmwareMeta::checkUpgradeabilityTo(const FirmwareMeta &target) const
{
    // Only when both versions have exactly two dots are they ordered with SemanticVersion's
    // operator<; otherwise only equality blocks the change. Example: 1.2.4 to 1.2.3 is NotNewer,
    // and 1.2.3 to 1.2.4 goes on to the next checks.
    if (hasTwoDots(m_version) && hasTwoDots(target.m_version)) {
        if (!(m_version < target.m_version)) {
            SPDLOG_INFO("Don't allow firmware downgrade from {} to {}", m_version, target.m_version);
            return UpgradeCheck::NotNewer;
        }
    } else if (m_version == target.m_version) {
        SPDLOG_INFO("Firmware version is the same");
        return UpgradeCheck::NotNewer;
    }
    // A target without a protocol version passes. Example: a target protocol of 6.2.0 is newer
    // than 6.1.0 and gives ProtocolTooNew.
    if (target.m_protocolVersion && newestSupportedProtocol() < *target.m_protocolVersion) {
        SPDLOG_ERROR("Unsupported protocol {}", target.m_protocolVersion);
        return UpgradeCheck::ProtocolTooNew;
    }
    // Refused only when both sides name a fingerprint template version and the two differ; a
    // missing one on either side passes.
    if (m_fingerprintAlgorithmVersion && target.m_fingerprintAlgorithmVersion
        && *m_fingerprintAlgorithmVersion != *target.m_fingerprintAlgorithmVersion)
        return UpgradeCheck::IncompatibleFingerprint;
    SPDLOG_INFO("Update approved from {} to {}", m_version, target.m_version);
    return UpgradeCheck::Approved;
}

bool FirmwareMeta::operator==(const FirmwareMeta &other) const
{
    // Release notes are left out of the comparison.
    return m_id == other.m_id && m_version == other.m_version && m_protocolVersion == other.m_protocolVersion
        && m_fingerprintAlgorithmVersion == other.m_fingerprintAlgorithmVersion;
}

json storedVersionRecord(const vaxon::SemanticVersion &version)
{
    json record = json::object();
    record["m_major"] = version.major;
    record["m_minor"] = version.minor;
    record["m_revision"] = version.revision;
    record["m_hash"] = version.suffix;
    record["m_string"] = version.rawText;
    return record;
}

vaxon::SemanticVersion versionFromStoredRecord(const json &record)
{
    using vaxon::storedjson::toInt;
    // Every key is required (out-of-range error 403 names a missing one).
    const int major = toInt(record.at("m_major"));
    const int minor = toInt(record.at("m_minor"));
    const int revision = toInt(record.at("m_revision"));
    const QByteArray suffix = record.at("m_hash").get<QByteArray>();
    const QByteArray text = record.at("m_string").get<QByteArray>();
    vaxon::SemanticVersion version(text);
    // The numbers and the suffix are as stored, not as the text would give them.
    version.major = major;
    version.minor = minor;
    version.revision = revision;
    version.suffix = suffix;
    return version;
}

void to_json(json &record, const FirmwareMeta &meta)
{
    record = json::object();
    record["m_id"] = meta.m_id;
    record["m_version"] = storedVersionRecord(meta.m_version);
    // An empty optional is written as JSON null, which from_json reads back as empty.
    record["m_protocolVersion"] = meta.m_protocolVersion ? storedVersionRecord(*meta.m_protocolVersion) : json();
    record["m_fingerprintAlgorithmVersion"] =
        meta.m_fingerprintAlgorithmVersion ? json(*meta.m_fingerprintAlgorithmVersion) : json();
    record["m_releaseNotes"] = meta.m_releaseNotes;
}

void from_json(const json &record, FirmwareMeta &meta)
{
    using vaxon::storedjson::integerInRange;
    // Built in a local object and moved in only at the end, so a throw on any key leaves the
    // caller's meta unchanged.
    FirmwareMeta read;
    read.m_id = std::int32_t(integerInRange(record.at("m_id"), std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()));
    read.m_version = versionFromStoredRecord(record.at("m_version"));
    if (const json &protocol = record.at("m_protocolVersion"); !protocol.is_null())
        read.m_protocolVersion = versionFromStoredRecord(protocol);
    if (const json &algorithm = record.at("m_fingerprintAlgorithmVersion"); !algorithm.is_null())
        read.m_fingerprintAlgorithmVersion =
            std::uint32_t(integerInRange(algorithm, 0, std::numeric_limits<std::uint32_t>::max()));
    read.m_releaseNotes = record.at("m_releaseNotes").get<QString>();
    meta = std::move(read);
}

FirmwareImage::FirmwareImage(QByteArray bytes)
    : data(std::move(bytes))
{
}

FirmwareImage::FirmwareImage(const char *bytes, qint64 size, std::shared_ptr<const void> backing)
    : data(QByteArray::fromRawData(bytes, qsizetype(size)))
    , m_backing(std::move(backing))
{
}

QByteArray FirmwareImage::read(int n)
{
    if (n <= 0 || position >= data.size())
        return {};
    // Example: n = 100, position 950, size 1000 gives a 50-byte slice and position 1000; the next
    // call returns empty.
    const qsizetype length = std::min<qsizetype>(n, data.size() - position);
    // Always a copy of its own: the image's bytes may live in a mapping that
    // ends with the last image sharing it, and the caller (an uploader's
    // session) keeps the slice longer than that.
    QByteArray slice(data.constData() + position, length);
    position += std::int32_t(length);
    return slice;
}

void FirmwareImage::seek(int pos)
{
    // Clamped to [0, size]: -5 becomes 0 and 2000 becomes 1000 for a 1000-byte image.
    position = std::int32_t(std::clamp<qint64>(pos, 0, data.size()));
}

FirmwareChannel::FirmwareChannel(const QString &name, int stabilityRank, const QString &fwVersion,
                                 const QString &metadata)
    : name(name)
    , stabilityRank(stabilityRank)
    , fwVersion(fwVersion)
    , metadata(metadata)
{
    SPDLOG_INFO("{}", vaxon::web::bodyForLog(metadata.toUtf8()));
}

bool FirmwareChannel::operator<(const FirmwareChannel &other) const
{
    // Lower stability rank sorts first; name and then firmware version, both compared
    // case-sensitively, break ties.
    if (stabilityRank != other.stabilityRank)
        return stabilityRank < other.stabilityRank;
    if (const int byName = QString::compare(name, other.name, Qt::CaseSensitive); byName != 0)
        return byName < 0;
    return QString::compare(fwVersion, other.fwVersion, Qt::CaseSensitive) < 0;
}
