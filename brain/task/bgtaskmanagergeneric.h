#pragma once

#include "task/bgtaskmanager.h"

#include <QTimer>

#include <map>

// The timer-based scheduler: one single-shot coarse timer per task. A firing
// runs the task when its conditions hold and otherwise retries after the
// task's interval clamped to 900..3600 s; a completed run is followed by the
// next attempt one interval later while the task stays submitted.
class BgTaskManagerGeneric : public BgTaskManager
{
    Q_OBJECT
public:
    static constexpr qint64 MinRetrySeconds = 900;
    static constexpr qint64 MaxRetrySeconds = 3600;

    class TaskDescriptor : public QObject
    {
    public:
        BgTask *task = nullptr;
        QTimer timer;
        qint64 interval = 0;
        qint64 initialDelay = 0;
        bool submitted = false;
        bool requiresExternalPower = false;
        bool requiresNetwork = false;
    };

    explicit BgTaskManagerGeneric(QObject *parent = nullptr);
    ~BgTaskManagerGeneric() override;

    // The process-wide manager, a child of the application object.
    static BgTaskManagerGeneric *instance();

    void registerTask(const BgTaskRequest &request, BgTask *task) override;
    void unregisterTask(BgTask *task) override;
    void submit(BgTask *task) override;
    void setPlatformHelpers(BgTaskManagerPlatformHelpers *helpers) override;
    void cancelTask(const QString &identifier) override;

    // The schedule timer of a registered task (null when none), for inspection.
    const QTimer *timerOf(const QString &identifier) const;

public slots:
    void stopAllWork();

private:
    void onTimer(TaskDescriptor *descriptor);
    void onCompletion(const QString &identifier, bool success);

    std::map<QString, TaskDescriptor *> m_tasks;
    BgTaskManagerPlatformHelpers *m_platform = nullptr;
};
