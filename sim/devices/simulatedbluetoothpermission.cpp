/*
 * A Bluetooth permission controlled by the test. Its access, scripted answer and request count sit
 * behind one mutex, so any thread may read or set them. request() counts every call, settles an
 * undecided access to the scripted answer and reports the result to the callback.
 */
#include "devices/simulatedbluetoothpermission.h"

#include <QMutexLocker>

namespace vaxon::sim {

SimulatedBluetoothPermission::SimulatedBluetoothPermission(Access access)
    : m_access(access)
{
}

void SimulatedBluetoothPermission::setAccess(Access access)
{
    QMutexLocker lock(&m_mutex);
    m_access = access;
}

SimulatedBluetoothPermission::Access SimulatedBluetoothPermission::access() const
{
    QMutexLocker lock(&m_mutex);
    return m_access;
}

void SimulatedBluetoothPermission::setAnswerWhenAsked(bool grant)
{
    QMutexLocker lock(&m_mutex);
    m_answerWhenAsked = grant;
}

int SimulatedBluetoothPermission::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requestCount;
}

bool SimulatedBluetoothPermission::isAuthorized() const
{
    return access() == Access::Granted;
}

QFuture<bool> SimulatedBluetoothPermission::isAuthorizedAsync() const
{
    // The future is already finished and holds the current answer.
    return QtFuture::makeReadyFuture(isAuthorized());
}

void SimulatedBluetoothPermission::request(std::function<void(bool granted)> callback)
{
    bool granted;
    {
        QMutexLocker lock(&m_mutex);
        ++m_requestCount;
        // An undecided user decides now; a decided one is not asked again.
        if (m_access == Access::NotDetermined)
            m_access = m_answerWhenAsked ? Access::Granted : Access::Denied;
        granted = m_access == Access::Granted;
    }
    // The callback runs synchronously after the lock is released, so it can call back into this
    // object without blocking on the mutex.
    if (callback)
        callback(granted);
}

} // namespace vaxon::sim
