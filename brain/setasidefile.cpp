#include "setasidefile.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace SetAsideFile {

namespace {

bool taken(const QString &path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(QFileInfo(path).filesystemFilePath(), error);
    return status.type() != std::filesystem::file_type::not_found;
}

} // namespace

QString freeName(const QString &path, const QDateTime &now)
{
    const QString stem = path + QLatin1Char('.') + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = stem + QLatin1String(Suffix);
    for (int copy = 2; taken(target); ++copy)
        target = stem + QStringLiteral("-%1").arg(copy) + QLatin1String(Suffix);
    return target;
}

QString moveAside(const QString &path, QString *error)
{
    const QString target = freeName(path);
    std::error_code failure;
    // rename() moves a link itself, never what it points to.
    std::filesystem::rename(QFileInfo(path).filesystemFilePath(), QFileInfo(target).filesystemFilePath(), failure);
    if (failure) {
        if (error)
            *error = QString::fromStdString(failure.message());
        return QString();
    }
    return target;
}

} // namespace SetAsideFile
