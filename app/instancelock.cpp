#include "instancelock.h"

#include "logging.h"
#include "privatefolder.h"

#include <QDir>
#include <QFileInfo>

InstanceLock::InstanceLock(const QString &dataLockFile, const QString &sessionLockFile)
    : m_data(dataLockFile)
    , m_session(sessionLockFile)
{
}

InstanceLock::Result InstanceLock::take()
{
    if (isHeld())
        return Result::Running;
    QString why;
    const QtLockedFile::Result data = takeDataLock(&why);
    if (data == QtLockedFile::Result::HeldByAnother)
        return Result::AnotherRuns;
    const bool holdsData = data == QtLockedFile::Result::Locked;
    const QString dataName = QFileInfo(m_data.fileName()).fileName();
    if (m_session.fileName().isEmpty()) {
        if (holdsData)
            return Result::Running;
        SPDLOG_ERROR(
            "Single-instance lock {} cannot be made ({}) and there is no runtime folder of this user's for "
            "another: starting without it",
            dataName, why);
        return Result::Unlocked;
    }

    const QString sessionName = QFileInfo(m_session.fileName()).fileName();
    switch (m_session.lock()) {
    case QtLockedFile::Result::HeldByAnother:
        // An instance that could not make the data lock runs in this session.
        m_data.unlock();
        return Result::AnotherRuns;
    case QtLockedFile::Result::Unavailable:
        if (holdsData) {
            SPDLOG_WARN(
                "Single-instance lock {} beside the socket cannot be made ({}): only the data folder's lock "
                "keeps other starts out",
                sessionName, m_session.errorString());
            return Result::Running;
        }
        // Staying away would keep the program from ever starting; without a
        // lock this start runs on its own.
        SPDLOG_ERROR(
            "Single-instance lock {} cannot be made ({}), nor {} beside the socket ({}): starting without it",
            dataName, why, sessionName, m_session.errorString());
        return Result::Unlocked;
    case QtLockedFile::Result::Locked:
        break;
    }
    if (!holdsData)
        SPDLOG_WARN(
            "Single-instance lock {} cannot be made ({}): {} beside the socket keeps this session to one "
            "instance",
            dataName, why, sessionName);
    return Result::Running;
}

void InstanceLock::release()
{
    m_session.unlock();
    m_data.unlock();
}

QtLockedFile::Result InstanceLock::takeDataLock(QString *why)
{
    // The lock's folder is private, so that what is moved out of the lock's
    // way is moved under the folder's own lock, which no one else can hold.
    const QString folder = QFileInfo(m_data.fileName()).absolutePath();
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        *why = QStringLiteral("the data folder cannot be made");
        return QtLockedFile::Result::Unavailable;
    }
    if (!PrivateFolder::make(folder, why))
        return QtLockedFile::Result::Unavailable;
    const QtLockedFile::Result result = m_data.lock();
    if (result == QtLockedFile::Result::Unavailable)
        *why = m_data.errorString();
    return result;
}
