#pragma once

#include "host/keepawake.h"

#include <QStringList>

// Keep-awake that only records the requests it receives, in order.
class RecordingKeepAwake : public KeepAwake
{
public:
    void inhibit() override { m_requests.append(QStringLiteral("inhibit")); }
    void release() override { m_requests.append(QStringLiteral("release")); }

    QStringList requests() const { return m_requests; }
    bool inhibited() const { return !m_requests.isEmpty() && m_requests.constLast() == QLatin1String("inhibit"); }

private:
    QStringList m_requests;
};
