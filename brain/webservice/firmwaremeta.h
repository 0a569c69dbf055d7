#pragma once

#include "semanticversion.h"

#include <QMetaType>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

// One release of the release service: its id, its version and the
// compatibility data that decides whether a ring may install it.
class FirmwareMeta
{
public:
    FirmwareMeta() = default;
    // A release object of the release service. Throws on a malformed one.
    explicit FirmwareMeta(const nlohmann::json &release);

    std::int32_t id() const { return m_id; }
    const vaxon::SemanticVersion &version() const { return m_version; }
    const std::optional<vaxon::SemanticVersion> &protocolVersion() const { return m_protocolVersion; }
    std::optional<std::uint32_t> fingerprintAlgorithmVersion() const { return m_fingerprintAlgorithmVersion; }
    const QString &releaseNotes() const { return m_releaseNotes; }
    bool isNull() const { return m_id == 0; }

    // Release notes take no part.
    bool operator==(const FirmwareMeta &other) const;
    bool operator!=(const FirmwareMeta &other) const { return !(*this == other); }

private:
    std::int32_t m_id = 0;
    vaxon::SemanticVersion m_version;
    std::optional<vaxon::SemanticVersion> m_protocolVersion;
    std::optional<std::uint32_t> m_fingerprintAlgorithmVersion;
    QString m_releaseNotes;
};

Q_DECLARE_METATYPE(FirmwareMeta)
