/*
 * Builds a ChannelReleaseMetaLoader for the secure-element kind and adds nothing else, so its
 * loading is the base class's, set up by the kind below.
 */
#include "webservice/secureelementmetaloader.h"

namespace {

const ChannelReleaseMetaLoader::Kind secureElementKind{4, "SecureElementMetaLoader",
                                                       "SecureElementMetaLoaderTimeout", "secure element", "Secure element",
                                                       "Secure Element data load timeout"};

} // namespace

SecureElementMetaLoader::SecureElementMetaLoader(QObject *parent)
    : ChannelReleaseMetaLoader(secureElementKind, parent)
{
}
