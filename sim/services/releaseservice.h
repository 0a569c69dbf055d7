#pragma once

#include <QList>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;

// The release service's metadata lookup:
//   GET /api/v2/releases/search/findByVersionAndModel?version=<text>&model=<text>
// Answers 200 with {"_embedded": {"releases": [...]}}, every published release
// of that version and model (none: an empty list); a request without version
// or model gets 400.
class ReleaseService
{
public:
    static constexpr const char *SearchPath = "/api/v2/releases/search/findByVersionAndModel";

    struct Release
    {
        int id = 0;
        QString version;
        QString model;
        QString releaseNotes;
        QString protocolVersion;
        int fingerprintTemplateVersion = 0;
    };

    explicit ReleaseService(LocalWebServices &server);

    void publish(const Release &release) { m_releases.append(release); }

private:
    QList<Release> m_releases;
};

} // namespace vaxon::sim
