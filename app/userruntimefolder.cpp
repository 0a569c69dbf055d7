#include "userruntimefolder.h"

#include "logging.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace UserRuntimeFolder {

namespace {

bool isUsersFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool isClosedToOthers(const struct stat &info)
{
    return (info.st_mode & 07777) == 0700;
}

} // namespace

QString find(const QString &name, const QString &systemTemp)
{
    struct stat info {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0
        && isUsersFolder(info) && isClosedToOthers(info))
        return QDir::cleanPath(runtime);

    const QString folder
        = systemTemp + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        SPDLOG_WARN("Runtime folder {} cannot be made: {}", folder, std::strerror(errno));
        return QString();
    }
    // lstat: a link in the shared folder is never followed. Only the owner
    // can rename or remove its entry there (the folder is sticky), so the
    // folder checked is the one used.
    if (::lstat(path.constData(), &info) != 0 || !isUsersFolder(info)) {
        SPDLOG_WARN("Runtime folder {} is not a folder of this user: not used", folder);
        return QString();
    }
    // Made under a umask that left it open, or opened since: closed again.
    if (!isClosedToOthers(info) && ::chmod(path.constData(), 0700) != 0) {
        SPDLOG_WARN("Runtime folder {} is open to other users and cannot be closed: not used", folder);
        return QString();
    }
    return folder;
}

} // namespace UserRuntimeFolder
