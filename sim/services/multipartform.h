#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace vaxon::sim {

// One part of a multipart/form-data body.
struct FormPart
{
    QByteArray contentDisposition; // the header's whole value
    QByteArray contentType;
    QByteArray name;               // the disposition's name parameter
    std::optional<QByteArray> fileName; // its filename parameter, quotes removed
    QByteArray body;
};

// The parts of a multipart/form-data body, given the request's Content-Type
// header; nothing when the header names no boundary or the body does not
// follow the form (missing delimiters, a part without its blank line).
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body);

} // namespace vaxon::sim
