#include "userruntimefolder.h"

#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace UserRuntimeFolder {

namespace {

bool isUsersClosedFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// Whether a socket named up to LongestEntryName fits in the folder.
bool holdsSockets(const QString &folder)
{
    return QFile::encodeName(folder).size() + 1 + LongestEntryName < qsizetype(sizeof(sockaddr_un::sun_path));
}

void note(QStringList *passedOver, const QString &why)
{
    if (passedOver)
        passedOver->append(why);
}

// The private folder, or empty with why it was passed over.
QString privateFolder(const QString &folder, const QString &where, QStringList *passedOver)
{
    QString why;
    if (PrivateFolder::make(folder, &why))
        return folder;
    note(passedOver, why + where);
    return QString();
}

} // namespace

QString find(const QString &name, const QString &systemTemp, QStringList *passedOver)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat info {};
        if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0
            && isUsersClosedFolder(info))
            return QDir::cleanPath(runtime);
        note(passedOver, QStringLiteral("XDG_RUNTIME_DIR is not a folder of this user closed to others"));
    }

    // The user's cache folder lies in the home folder, where no one else
    // makes entries: no other user can make the private folder first.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QDir::isAbsolutePath(cache)) {
        const QString folder = QDir::cleanPath(cache) + QLatin1Char('/') + name;
        if (!holdsSockets(folder))
            note(passedOver, name + QStringLiteral(" in the cache folder: its path is too long for a local socket"));
        else if (!QDir().mkpath(cache))
            note(passedOver, QStringLiteral("the cache folder cannot be made"));
        else if (const QString found = privateFolder(folder, QStringLiteral(" (in the cache folder)"), passedOver);
                 !found.isEmpty())
            return found;
    }

    const QString folder = systemTemp + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::geteuid());
    return privateFolder(folder, QStringLiteral(" (in the system's temporary folder)"), passedOver);
}

} // namespace UserRuntimeFolder
