/*
 * Parses a multipart/form-data body in one forward pass. The boundary comes from the Content-Type;
 * each part's headers are read up to the blank line and its body up to the next CRLF and
 * delimiter, until the closing "--". Any deviation gives nullopt instead of a partial list.
 */
#include "services/multipartform.h"

namespace vaxon::sim {

namespace {

// The media type must be multipart/form-data in any case; the boundary parameter also matches in
// any case, and surrounding quotes are removed, so boundary="xyz" gives xyz.
QByteArray boundaryOf(const QByteArray &contentType)
{
    const QList<QByteArray> fields = contentType.split(';');
    if (fields.isEmpty() || fields.first().trimmed().toLower() != "multipart/form-data")
        return {};
    for (const QByteArray &field : fields.mid(1)) {
        const QByteArray trimmed = field.trimmed();
        if (trimmed.toLower().startsWith("boundary=")) {
            QByteArray value = trimmed.mid(9);
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// The value of `name="..."` in a Content-Disposition value (quoted form only).
std::optional<QByteArray> dispositionParameter(const QByteArray &disposition, const QByteArray &name)
{
    // Only the form with one space after the semicolon matches; "; name=\"" never occurs inside ";
    // filename=\"", so the two parameters cannot be confused.
    const QByteArray key = "; " + name + "=\"";
    const qsizetype start = disposition.indexOf(key);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + key.size();
    const qsizetype end = disposition.indexOf('"', valueStart);
    if (end < 0)
        return std::nullopt;
    return disposition.mid(valueStart, end - valueStart);
}

} // namespace

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter))
        return std::nullopt;
    QList<FormPart> parts;
    qsizetype position = delimiter.size();
    while (true) {
        // Right after a delimiter, "--" ends the form and returns the parts so far; anything but
        // CRLF is malformed.
        if (body.mid(position, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(position, 2) != "\r\n")
            return std::nullopt;
        position += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        // Lines split on LF and trimmed, which also drops their CR; lines without a colon are
        // skipped and only disposition and type are kept.
        for (const QByteArray &line : body.mid(position, headersEnd - position).split('\n')) {
            const QByteArray header = line.trimmed();
            const qsizetype colon = header.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (name == "content-disposition")
                part.contentDisposition = value;
            else if (name == "content-type")
                part.contentType = value;
        }
        part.name = dispositionParameter(part.contentDisposition, "name").value_or(QByteArray());
        part.fileName = dispositionParameter(part.contentDisposition, "filename");
        const qsizetype bodyStart = headersEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, not the body, so a body may
        // itself contain line breaks.
        const qsizetype next = body.indexOf("\r\n" + delimiter, bodyStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(bodyStart, next - bodyStart);
        parts.append(part);
        // Moves past CRLF and the delimiter, e.g. with boundary "b" it lands 5 bytes after next.
        position = next + 2 + delimiter.size();
    }
}

} // namespace vaxon::sim
