/*
 * Turns the release service's manifest JSON into FirmwareBundleManifest values and back, and
 * answers small lookups on them. parseReleaseManifest reads leniently: missing or non-string texts
 * become empty and non-object elements are dropped, but a document without a "components" array
 * throws. The find methods return the first match by exact text, and the bundle helpers chain them
 * to pull one artifact version or blob hash out of a named component, giving an empty string
 * whenever a step finds nothing. releaseManifestToJson writes every field back, empty ones
 * included, so a parsed manifest can be logged in full.
 */
#include "webservice/releasemanifest.h"

#include "tracecontext.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

using nlohmann::json;

namespace {

// Yields an empty string for a non-object, a missing key or a value of another JSON kind; a number
// 3 under "version" becomes "" rather than "3".
QString textOf(const json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string())
        return {};
    return QString::fromStdString(value->get<std::string>());
}

// Empty when the component or its artifact is missing, or when that artifact's version was itself
// empty; with repeated types or ids the first match is used.
QString artifactVersion(const FirmwareBundleManifest &manifest, const char *component, const char *artifact)
{
    const FirmwareBundleComponent *found = manifest.findComponent(QString::fromLatin1(component));
    if (!found)
        return {};
    const FirmwareBundleArtifact *entry = found->findEntry(QString::fromLatin1(artifact));
    return entry ? entry->version : QString();
}

} // namespace

// Linear scan in stored order, so with duplicate ids the earlier artifact wins; the pointer is
// only good while the artifacts vector is not resized or destroyed.
const FirmwareBundleArtifact *FirmwareBundleComponent::findEntry(const QString &id) const
{
    for (const FirmwareBundleArtifact &artifact : artifacts) {
        if (artifact.id == id)
            return &artifact;
    }
    return nullptr;
}

// Same first-match rule as findEntry, over components in document order.
const FirmwareBundleComponent *FirmwareBundleManifest::findComponent(const QString &type) const
{
    for (const FirmwareBundleComponent &component : components) {
        if (component.type == type)
            return &component;
    }
    return nullptr;
}

FirmwareBundleManifest parseReleaseManifest(const json &document)
{
    FirmwareBundleManifest manifest;
    // Read before the object test because textOf already returns empty for a document that is not
    // an object.
    manifest.version = textOf(document, "version");
    if (document.is_object()) {
        // A missing or non-object "requirements" leaves the three version fields empty without an
        // error.
        if (const auto requirements = document.find("requirements");
            requirements != document.end() && requirements->is_object()) {
            manifest.bundleVersion = textOf(*requirements, "bundle_version");
            manifest.vaxonAppVersion = textOf(*requirements, "vaxon_app_version");
            manifest.qmarAppVersion = textOf(*requirements, "qmar_app_version");
        }
    }
    // find is only called on an object; for anything else end() is used so the test below rejects
    // it.
    const auto components = document.is_object() ? document.find("components") : document.end();
    // The one hard failure: a missing or non-array "components" throws, while an empty array is
    // accepted and gives a manifest with no components.
    if (!document.is_object() || components == document.end() || !components->is_array())
        VAXON_THROW(std::runtime_error("Release manifest response missing components array"));
    // Components keep their document order, which decides what findComponent returns for a
    // repeated type.
    for (const json &element : *components) {
        if (!element.is_object())
            continue;
        FirmwareBundleComponent component;
        component.type = textOf(element, "type");
        component.name = textOf(element, "name");
        component.package = textOf(element, "package");
        component.packageMd5 = textOf(element, "package_md5");
        // A component without an "artifacts" array is still kept, with no artifacts.
        if (const auto artifacts = element.find("artifacts"); artifacts != element.end() && artifacts->is_array()) {
            for (const json &item : *artifacts) {
                if (!item.is_object())
                    continue;
                // Any object artifact is kept, even when its id, version and md5 all come out
                // empty.
                component.artifacts.push_back({textOf(item, "id"), textOf(item, "version"), textOf(item, "md5")});
            }
        }
        manifest.components.push_back(std::move(component));
    }
    return manifest;
}

json releaseManifestToJson(const FirmwareBundleManifest &manifest)
{
    json components = json::array();
    for (const FirmwareBundleComponent &component : manifest.components) {
        json artifacts = json::array();
        for (const FirmwareBundleArtifact &artifact : component.artifacts)
            artifacts.push_back({{"id", artifact.id.toStdString()},
                                 {"version", artifact.version.toStdString()},
                                 {"md5", artifact.md5.toStdString()}});
        components.push_back({{"type", component.type.toStdString()},
                              {"name", component.name.toStdString()},
                              {"package", component.package.toStdString()},
                              {"package_md5", component.packageMd5.toStdString()},
                              {"artifacts", std::move(artifacts)}});
    }
    // Every key is written, empty strings included, so the output carries "requirements" and all
    // its fields even when the parsed input lacked them.
    return {{"version", manifest.version.toStdString()},
            {"requirements",
             {{"bundle_version", manifest.bundleVersion.toStdString()},
              {"vaxon_app_version", manifest.vaxonAppVersion.toStdString()},
              {"qmar_app_version", manifest.qmarAppVersion.toStdString()}}},
            {"components", std::move(components)}};
}

QString bundleApplicationVersion(const FirmwareBundleManifest &manifest)
{
    return artifactVersion(manifest, "application", "binary");
}

QString bundleComponentBlobHash(const FirmwareBundleManifest &manifest, const QString &componentType,
                                const QString &artifactId)
{
    const FirmwareBundleComponent *component = manifest.findComponent(componentType);
    if (!component)
        return {};
    // A non-empty package md5 wins whatever artifactId is; with package_md5 empty the md5 of the
    // first artifact with that id is returned instead.
    if (!component->packageMd5.isEmpty())
        return component->packageMd5;
    const FirmwareBundleArtifact *artifact = component->findEntry(artifactId);
    return artifact ? artifact->md5 : QString();
}

QString bundleApplicationBlobHash(const FirmwareBundleManifest &manifest)
{
    return bundleComponentBlobHash(manifest, QStringLiteral("application"), QStringLiteral("binary"));
}

QString bundleBootloaderVersion(const FirmwareBundleManifest &manifest)
{
    return artifactVersion(manifest, "bootloader", "binary");
}

QString bundleSecureElementVersion(const FirmwareBundleManifest &manifest)
{
    // Reads the "logic" artifact of the "se" component, unlike the "binary" artifact used for the
    // application and bootloader versions.
    return artifactVersion(manifest, "se", "logic");
}
