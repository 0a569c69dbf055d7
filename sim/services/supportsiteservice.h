#pragma once

#include <QString>

namespace vaxon::sim {

class LocalWebServices;

// The maker's support web pages as the app's embedded support view sees them:
//   GET /support          an HTML page with a link to the contact page
//   GET /support/contact  a second HTML page with a link back
// Both set a value in the site's local storage, as the real site does for
// its visitors. Counts of what was served are in the server's request log.
class SupportSiteService
{
public:
    static constexpr const char *SupportPath = "/support";
    static constexpr const char *ContactPath = "/support/contact";

    explicit SupportSiteService(LocalWebServices &server);
};

} // namespace vaxon::sim
