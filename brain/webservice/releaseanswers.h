#pragma once

#include "webservice/firmwaremeta.h"
#include "webservice/releasemanifest.h"

#include <QByteArray>

#include <optional>

// Readers of the release service's answers. Each throws a standard exception
// on an answer it cannot read (the client turns it into "Malformed response
// from server" with the message as detail).
namespace releaseanswers {

// The image of an answer: raw bytes, or {"data": Base64} when it begins with "{".
QByteArray decodeImagePayload(const QByteArray &body);
// The newest release of a release search (one object, or "_embedded" ->
// "releases"); empty when none is usable.
std::optional<FirmwareMeta> parseNewestFirmwareMetaFromReleaseSearchResponse(const QByteArray &body);
// The release a bundle lookup answers: the one release object, or nothing
// when the answer is a release search that lists no release at all (the
// service knows no such release). A search that lists releases is not one
// release object and is refused.
std::optional<FirmwareMeta> parseBundleLookupRelease(const QByteArray &body);
// The manifest of a manifest-blob answer ({"data": Base64 of the manifest JSON}).
FirmwareBundleManifest parseManifestBlobResponse(const QByteArray &body);

} // namespace releaseanswers
