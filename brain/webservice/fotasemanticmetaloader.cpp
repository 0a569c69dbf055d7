/*
 * Creates no requests; only cancels one held at destruction.
 */
#include "webservice/fotasemanticmetaloader.h"

FotaSemanticMetaLoader::FotaSemanticMetaLoader(QObject *parent)
    : QObject(parent)
{
}

FotaSemanticMetaLoader::~FotaSemanticMetaLoader()
{
    if (m_pendingReply)
        m_pendingReply->cancel();
}
