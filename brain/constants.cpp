#include "constants.h"

#include <QStandardPaths>

namespace Constants {

namespace {
// Browser family values as BrowserSettings::SupportedBrowsers numbers them.
enum Browser { Brave = 0, Chrome, Chromium, Edge, Firefox, TorBrowser, Vivaldi, Custom };

const QString registryRoot = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
const QString nativeHostsPart = QStringLiteral("\\NativeMessagingHosts\\");

QString hostKey(const QString &vendorPath)
{
    return registryRoot + vendorPath + nativeHostsPart + NativeMessagingHostName;
}
} // namespace

QString ringScope(int slot)
{
    if (slot <= 0)
        return RingScope;
    return QStringLiteral("ring.%1").arg(slot);
}

QString appDataDirectory()
{
    static const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return directory;
}

QString logDirectory()
{
    static const QString directory = appDataDirectory() + QLatin1Char('/') + LogSubdirectoryName;
    return directory;
}

QString nativeMessagingRegistryKey(int browser)
{
    switch (browser) {
    case Brave:
    case Chrome:
    case Vivaldi:
        return hostKey(QStringLiteral("Google\\Chrome"));
    case Chromium:
        return hostKey(QStringLiteral("Chromium"));
    case Edge:
        return hostKey(QStringLiteral("Microsoft\\Edge"));
    case Firefox:
    case TorBrowser:
        return hostKey(QStringLiteral("Mozilla"));
    default:
        return QString();
    }
}

bool usesAllowedExtensions(int browser)
{
    return browser == Firefox || browser == TorBrowser;
}

const QString FirmwareImagesTableStatement = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS firmware_images (\n"
    "    id\tINTEGER,\n"
    "    image_id\tINTEGER NOT NULL,\n"
    "    image_type\tINTEGER NOT NULL,\n"
    "    contents\tINTEGER NOT NULL,\n"
    "    downloaded_at\tINTEGER NOT NULL,\n"
    "    PRIMARY KEY(id AUTOINCREMENT)\n"
    ")\n");

const QString FirmwareMetadataTableStatement = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS firmware_metadata (\n"
    "    image_version\tTEXT NOT NULL,\n"
    "    downloaded_at\tINTEGER NOT NULL,\n"
    "    serialized_data\tBLOB NOT NULL,\n"
    "    PRIMARY KEY(image_version)\n"
    ")\n");

} // namespace Constants
