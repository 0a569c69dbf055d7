#include "website.h"

#include "settings.h"

QString WebSite::baseUrl()
{
    return Settings::serviceBaseUrl(AddressVariable, QStringLiteral("https://www.vaxonring.com"));
}
