#pragma once

#include "error.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ReleaseImageLoader;

// Chains a fetched release record to the download of its image and reports
// the pair, or an Error, by signal. Each record starts a new download; only
// the latest one is reported. Nothing is retried.
class FirmwareDownloaderComponent : public QObject, public std::enable_shared_from_this<FirmwareDownloaderComponent>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(float downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

public:
    explicit FirmwareDownloaderComponent(QObject *parent = nullptr);
    ~FirmwareDownloaderComponent() override;

    float downloadProgress() const;

public slots:
    void firmwareMetaFetched(const FirmwareMeta &meta);
    void imageDownloadFinished();

signals:
    void downloadFinished(FirmwareMeta meta, FirmwareImage image);
    void downloadFailed(Error error);
    void downloadProgressChanged();

private:
    std::shared_ptr<ReleaseImageLoader> m_loader;
    FirmwareMeta m_meta;
};
