#pragma once

#include "webservice/firmwaremeta.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// The key of an image fetched by release: the data type on the release
// service and the release id.
struct FirmwareKey
{
    std::int32_t type = 0;
    std::int32_t id = 0;
};

// One artifact of a bundle component ("binary", "logic").
struct FirmwareBundleArtifact
{
    QString id;
    QString version;
    QString md5;
};

// One component of a bundle ("application", "bootloader", "se").
struct FirmwareBundleComponent
{
    QString type;
    QString name;
    QString package;
    QString packageMd5;
    std::vector<FirmwareBundleArtifact> artifacts;

    // The first artifact with that id (case-sensitive), or null.
    const FirmwareBundleArtifact *findEntry(const QString &id) const;
};

// The release manifest of a bundle as the release service stores it.
struct FirmwareBundleManifest
{
    QString version;
    QString bundleVersion;
    QString vaxonAppVersion;
    QString qmarAppVersion;
    std::vector<FirmwareBundleComponent> components;

    // The first component of that type (case-sensitive), or null.
    const FirmwareBundleComponent *findComponent(const QString &type) const;
};

// The answer of a bundle query: the application firmware's release and the
// bundle's manifest (empty when the file type has no bundle).
struct LatestFirmwareBundle
{
    FirmwareMeta meta;
    std::optional<FirmwareBundleManifest> manifest;
};

// Reads the manifest JSON; texts of another kind stay empty, elements that
// are not objects are skipped. Throws std::runtime_error "Release manifest
// response missing components array" when "components" is not an array.
FirmwareBundleManifest parseReleaseManifest(const nlohmann::json &document);
// The manifest written back as JSON (for log lines).
nlohmann::json releaseManifestToJson(const FirmwareBundleManifest &manifest);

// The "binary" artifact version of the "application" component; empty when missing.
QString bundleApplicationVersion(const FirmwareBundleManifest &manifest);
// The key under which the release service serves a component: its package
// md5, else the md5 of its artifact of that id; empty when missing.
QString bundleComponentBlobHash(const FirmwareBundleManifest &manifest, const QString &componentType,
                                const QString &artifactId);
// The application's package md5, else its "binary" artifact's md5; empty when missing.
QString bundleApplicationBlobHash(const FirmwareBundleManifest &manifest);
// The "binary" artifact version of the "bootloader" component.
QString bundleBootloaderVersion(const FirmwareBundleManifest &manifest);
// The "logic" artifact version of the "se" component.
QString bundleSecureElementVersion(const FirmwareBundleManifest &manifest);
