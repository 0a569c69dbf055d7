#pragma once

#include "semanticversion.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>

// One release of the release service (firmware, bootloader or secure
// element): its id, its version and the compatibility data that decides
// whether a ring may install it.
class FirmwareMeta
{
public:
    enum class UpgradeCheck {
        Approved = 1,
        NotNewer = 2,
        ProtocolTooNew = 3,
        IncompatibleFingerprint = 4,
    };

    FirmwareMeta() = default;
    FirmwareMeta(std::int32_t id, vaxon::SemanticVersion version);
    // A release object as the release service client reads it. Throws on a
    // malformed one (not an object, a version that is not a string, an id
    // that is not a number).
    explicit FirmwareMeta(const nlohmann::json &release);
    // A whole answer as the bootloader and secure-element loaders read it;
    // never throws: what is missing or of another kind reads as empty or 0.
    explicit FirmwareMeta(const QJsonObject &release);

    std::int32_t id() const { return m_id; }
    const vaxon::SemanticVersion &version() const { return m_version; }
    // Replaces the version alone; the release id and every other field stay.
    void setVersion(const vaxon::SemanticVersion &version) { m_version = version; }
    const std::optional<vaxon::SemanticVersion> &protocolVersion() const { return m_protocolVersion; }
    std::optional<std::uint32_t> fingerprintAlgorithmVersion() const { return m_fingerprintAlgorithmVersion; }
    const QString &releaseNotes() const { return m_releaseNotes; }
    bool isNull() const { return m_id == 0; }

    // Whether a ring running this release may move to the target.
    UpgradeCheck checkUpgradeabilityTo(const FirmwareMeta &target) const;

    // Release notes take no part.
    bool operator==(const FirmwareMeta &other) const;
    bool operator!=(const FirmwareMeta &other) const { return !(*this == other); }

    // The stored record (keys "m_id", "m_version", ...), as kept by the
    // persistent store and the firmware cache. Reading throws on a missing
    // key or a value of the wrong kind.
    friend void to_json(nlohmann::json &json, const FirmwareMeta &meta);
    friend void from_json(const nlohmann::json &json, FirmwareMeta &meta);

private:
    std::int32_t m_id = 0;
    vaxon::SemanticVersion m_version;
    std::optional<vaxon::SemanticVersion> m_protocolVersion;
    std::optional<std::uint32_t> m_fingerprintAlgorithmVersion;
    QString m_releaseNotes;
};

// The version record of the stored form: "m_major", "m_minor", "m_revision",
// "m_hash" (the suffix) and "m_string" (the whole text).
nlohmann::json storedVersionRecord(const vaxon::SemanticVersion &version);
vaxon::SemanticVersion versionFromStoredRecord(const nlohmann::json &record);

// The bytes of one downloaded image with a read position for the uploaders.
// An image may read its bytes from a file mapping: copies share the mapping,
// which ends with the last copy.
class FirmwareImage
{
public:
    FirmwareImage() = default;
    explicit FirmwareImage(QByteArray bytes);
    // Bytes that live in memory owned by backing (e.g. a file mapping).
    FirmwareImage(const char *bytes, qint64 size, std::shared_ptr<const void> backing);

    // The next bytes: at most n from the read position on, as a copy that owns
    // its bytes; the position moves past them. Empty at the end.
    QByteArray read(int n);
    // The position becomes the smaller of pos and the size (0 for a negative pos).
    void seek(int pos);
    qint64 size() const { return data.size(); }
    int pos() const { return position; }

    QByteArray data;
    std::int32_t position = 0;

private:
    std::shared_ptr<const void> m_backing;
};

// One release channel as the release service lists it.
class FirmwareChannel
{
public:
    FirmwareChannel() = default;
    FirmwareChannel(const QString &name, int stabilityRank, const QString &fwVersion, const QString &metadata);

    // Lower stability rank first, then name, then firmware version text.
    bool operator<(const FirmwareChannel &other) const;

    QString name;
    int stabilityRank = 0;
    QString fwVersion;
    QString metadata;
};

Q_DECLARE_METATYPE(FirmwareMeta)
Q_DECLARE_METATYPE(FirmwareImage)
Q_DECLARE_METATYPE(FirmwareChannel)

// Log form: "FirmwareMeta(id=.., version=SemanticVersion(..)[, ProtocolVersion=..][, FpAlgo=..])".
template<>
struct fmt::formatter<FirmwareMeta>
{
    constexpr auto parse(fmt::format_parse_context &context) { return context.begin(); }
    template<typename FormatContext>
    auto format(const FirmwareMeta &meta, FormatContext &context) const
    {
        auto out = fmt::format_to(context.out(), "FirmwareMeta(id={}, version={}", meta.id(), meta.version());
        if (meta.protocolVersion())
            out = fmt::format_to(out, ", ProtocolVersion={}", *meta.protocolVersion());
        if (meta.fingerprintAlgorithmVersion())
            out = fmt::format_to(out, ", FpAlgo={}", *meta.fingerprintAlgorithmVersion());
        return fmt::format_to(out, ")");
    }
};

template<>
struct fmt::formatter<FirmwareImage>
{
    constexpr auto parse(fmt::format_parse_context &context) { return context.begin(); }
    template<typename FormatContext>
    auto format(const FirmwareImage &image, FormatContext &context) const
    {
        return fmt::format_to(context.out(), "FirmwareImage(Size={})", image.size());
    }
};
