#pragma once

#include <QObject>

class BgTask;
class BgTaskManagerPlatformHelpers;
class BgTaskRequest;

// Runs recurring background jobs on a schedule, only while the conditions a
// job asks for hold.
class BgTaskManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the task under the request's identifier; schedules nothing yet.
    virtual void registerTask(const BgTaskRequest &request, BgTask *task) = 0;
    virtual void unregisterTask(BgTask *task) = 0;
    // Schedules the first attempt after the request's initial delay.
    virtual void submit(BgTask *task) = 0;
    // Takes ownership of the helpers (replacing and deleting earlier ones).
    virtual void setPlatformHelpers(BgTaskManagerPlatformHelpers *helpers) = 0;
    // Stops scheduling the task; a run under way is not interrupted.
    virtual void cancelTask(const QString &identifier) = 0;

signals:
    void taskExecutionStarted(const QString &identifier);
    void taskExecutionFinished(const QString &identifier, bool success);
};
