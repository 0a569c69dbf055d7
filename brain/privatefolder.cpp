#include "privatefolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

namespace {

bool isUsersFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool isClosedToOthers(const struct stat &info)
{
    return (info.st_mode & 07777) == 0700;
}

bool refuse(QString *why, const QString &folder, const QString &reason)
{
    if (why)
        *why = QFileInfo(folder).fileName() + QLatin1Char(' ') + reason;
    return false;
}

} // namespace

bool make(const QString &folder, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(why, folder, QStringLiteral("cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // lstat: a link is never followed. Only the owner can rename or remove
    // the entry of the user's own folder, so the folder checked is the one
    // used.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !isUsersFolder(info))
        return refuse(why, folder, QStringLiteral("is not a folder of this user"));
    // Made under a umask that left it open, or opened since: closed again.
    if (!isClosedToOthers(info) && ::chmod(path.constData(), 0700) != 0)
        return refuse(why, folder, QStringLiteral("is open to other users and cannot be closed"));
    return true;
}

} // namespace PrivateFolder
