#pragma once

#include "webservice/asyncreply.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The pages' handle for a load of a release by version. Nothing in the
// application starts such a load: loadInProgress stays false and neither
// signal is emitted.
class FotaSemanticMetaLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool loadInProgress READ loadInProgress NOTIFY loadInProgressChanged)

public:
    explicit FotaSemanticMetaLoader(QObject *parent = nullptr);
    ~FotaSemanticMetaLoader() override;

    bool loadInProgress() const { return m_loadInProgress; }

signals:
    void loadFinished(FirmwareMeta meta);
    void loadInProgressChanged();

private:
    std::optional<vaxon::SemanticVersion> m_requestedVersion;
    FirmwareMeta m_meta;
    bool m_loadInProgress = false;
    std::shared_ptr<AsyncReply> m_pendingReply;
};
