#pragma once

#include "webservice/firmwaremeta.h"
#include "webservice/releasemanifest.h"

#include <QByteArray>

#include <functional>
#include <optional>

class QIODevice;

// Readers of the release service's answers. Each throws a standard exception
// on an answer it cannot read (the client turns it into "Malformed response
// from server" with the message as detail).
namespace releaseanswers {

// The image of an answer: raw bytes, or {"data": Base64} when it begins with "{".
QByteArray decodeImagePayload(const QByteArray &body);
// Takes the decoded image piece by piece.
using ImageSink = std::function<void(const char *bytes, qsizetype size)>;
// Reads a JSON image answer ({"data": Base64, ...}) from `in` a piece at a
// time and hands the image to `sink` as it is decoded, so that neither the
// answer nor the image is ever held whole. The whole answer must be one JSON
// object with one "data" member, a string; its Base64 is read as
// QByteArray::fromBase64 reads it (characters outside the alphabet are
// skipped). Returns the image's size (0 for empty data). Throws
// std::runtime_error with "Malformed firmware image response" or a json
// syntax fault with its byte offset; what the sink throws passes on.
qint64 decodeJsonImage(QIODevice &in, const ImageSink &sink);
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

// The byte range a partial answer (206) says it carries: "bytes <first>-<last>/<complete length>",
// the complete length "*" when the server does not know it.
struct ContentRange
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 completeLength = -1; // -1: "*"
};
// The value of a Content-Range header; empty when it is not a well-formed byte range.
std::optional<ContentRange> parseContentRange(const QByteArray &value);

} // namespace releaseanswers
