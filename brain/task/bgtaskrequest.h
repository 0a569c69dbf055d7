#pragma once

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

class BgTaskRequestData;

// What a recurring background job asks for: its identifier, the conditions it
// needs (external power, an unmetered network), the delay from submit to the
// first attempt and the interval between runs, in seconds. Implicitly shared.
class BgTaskRequest
{
    Q_GADGET
public:
    BgTaskRequest();
    BgTaskRequest(const BgTaskRequest &other);
    BgTaskRequest &operator=(const BgTaskRequest &other);
    ~BgTaskRequest();

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    bool requiresExternalPower() const;
    void setRequiresExternalPower(bool required);
    bool requiresNetwork() const;
    void setRequiresNetwork(bool required);
    qint64 initialDelay() const;
    void setInitialDelay(qint64 seconds);
    qint64 interval() const;
    void setInterval(qint64 seconds);

private:
    QSharedDataPointer<BgTaskRequestData> d;
};

Q_DECLARE_METATYPE(BgTaskRequest)
