/*
 * Records each observer callback of a downloader in arrival order: lifecycle callbacks append
 * labels to events, progress values go to progress, and each finished call appends both a
 * "finished" label and its result, so tests can compare whole sequences and count endings.
 */
#pragma once

#include "controllers/ringlogdownloaderinterface.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Writes down what a downloader tells its observer.
class DownloadRecorder : public RingLogDownloaderObserver
{
public:
    void downloadCancelled() override { events << QStringLiteral("cancelled"); }
    void downloadRequested() override { events << QStringLiteral("requested"); }
    void deviceConnecting(QString name) override { events << QStringLiteral("connecting ") + name; }
    void downloadStarted() override { events << QStringLiteral("started"); }
    void downloadProgressChanged(float value) override { progress << value; }
    void downloadFinished(DownloadResult result) override
    {
        events << QStringLiteral("finished");
        results << result;
    }

    QStringList events;
    QList<float> progress;
    QList<DownloadResult> results;
};
