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

// The firmware cache's two tables, created at every start with exactly these
// texts (the file keeps them as its schema). The image bytes are the last
// column: SQLite then writes a streamed image's room without first building
// the whole row in memory.
const QString FirmwareImagesTableStatement = QStringLiteral(
    "\nCREATE TABLE IF NOT EXISTS firmware_images (\n"
    "    id          INTEGER,\n"
    "\timage_id\tINTEGER NOT NULL,\n"
    "\timage_type\tINTEGER NOT NULL,\n"
    "\tdownloaded_at\tINTEGER NOT NULL,\n"
    "\tcontents\tINTEGER NOT NULL,\n"
    "    PRIMARY KEY(id AUTOINCREMENT)\n"
    ");\n");

const QString FirmwareMetadataTableStatement = QStringLiteral(
    "\nCREATE TABLE IF NOT EXISTS firmware_metadata (\n"
    "\timage_version TEXT NOT NULL,\n"
    "\tdownloaded_at INTEGER NOT NULL,\n"
    "\tserialized_data BLOB NOT NULL,\n"
    "    PRIMARY KEY(image_version)\n"
    ")\n");

} // namespace Constants
