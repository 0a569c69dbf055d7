/*
 * Holds a request's fields in one implicitly shared block. Copies share the block, and each setter
 * detaches through the non-const d, so changing one copy leaves the others as they were. A new
 * request needs neither condition and has a delay and interval of 0 seconds.
 */
#include "task/bgtaskrequest.h"

class BgTaskRequestData : public QSharedData
{
public:
    QString identifier;
    bool requiresExternalPower = false;
    bool requiresNetwork = false;
    qint64 initialDelay = 0;
    qint64 interval = 0;
};

BgTaskRequest::BgTaskRequest()
    : d(new BgTaskRequestData)
{
}

// The defaulted copy and assignment share the data block by reference count; no fields are copied.
BgTaskRequest::BgTaskRequest(const BgTaskRequest &other) = default;
BgTaskRequest &BgTaskRequest::operator=(const BgTaskRequest &other) = default;
BgTaskRequest::~BgTaskRequest() = default;

QString BgTaskRequest::identifier() const
{
    return d->identifier;
}

void BgTaskRequest::setIdentifier(const QString &identifier)
{
    d->identifier = identifier;
}

bool BgTaskRequest::requiresExternalPower() const
{
    return d->requiresExternalPower;
}

void BgTaskRequest::setRequiresExternalPower(bool required)
{
    d->requiresExternalPower = required;
}

bool BgTaskRequest::requiresNetwork() const
{
    return d->requiresNetwork;
}

void BgTaskRequest::setRequiresNetwork(bool required)
{
    d->requiresNetwork = required;
}

qint64 BgTaskRequest::initialDelay() const
{
    return d->initialDelay;
}

void BgTaskRequest::setInitialDelay(qint64 seconds)
{
    d->initialDelay = seconds;
}

qint64 BgTaskRequest::interval() const
{
    return d->interval;
}

void BgTaskRequest::setInterval(qint64 seconds)
{
    d->interval = seconds;
}
