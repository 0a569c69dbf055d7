#pragma once

#include <QObject>
#include <QProperty>

#include <memory>

class BgTask;

// The manager-facing side of a background task: its identifier once
// registered, whether a run is under way, and the completion signal the
// manager follows.
class BgTaskPrivate : public QObject
{
    Q_OBJECT
public:
    explicit BgTaskPrivate(BgTask &task);

    BgTask &task;
    QString identifier;
    QProperty<bool> isActive{false};

signals:
    void _p_completion(const QString &identifier, bool success);
};

// A recurring background job's handle in its owner: the manager starts a run
// with taskStarted(); the owner reports the run's end with setTaskCompleted().
class BgTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(bool isActive READ isActive BINDABLE bindableIsActive)
public:
    explicit BgTask(QObject *parent = nullptr);
    ~BgTask() override;

    QString identifier() const;
    bool isActive() const;
    QBindable<bool> bindableIsActive();
    BgTaskPrivate *d_func() const { return d.get(); }

public slots:
    void setTaskCompleted(bool success);

signals:
    void taskAboutToExpire();
    void taskStarted();

private:
    std::unique_ptr<BgTaskPrivate> d;
};
