#pragma once

// The background firmware check's state as pages read it. Only the state and
// the update target exist so far: the check itself (look-up, download, retry)
// comes with the firmware catalogue; until then the state stays where it is
// set.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class BackgroundFotaManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BackgroundFotaManager belongs to the bundle update controller")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString updateTargetSerial READ updateTargetSerial NOTIFY stateChanged)

public:
    enum State { Unpaired = 0, CheckingForUpdate = 1, UpdateAvailable = 2, UpdateRetryWait = 3, UpdateDisabled = 4 };
    Q_ENUM(State)

    // targetSerial names the device an update is for (the active device, else
    // the primary one); it is asked anew at every read.
    explicit BackgroundFotaManager(std::function<QString()> targetSerial, QObject *parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    QString updateTargetSerial() const;

signals:
    void stateChanged();

private:
    std::function<QString()> m_targetSerial;
    State m_state = Unpaired;
};
