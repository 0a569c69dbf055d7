/*
 * Reads the licence text from resources, choosing the file from the locale, and falls back to
 * English when a file cannot be opened.
 */
#include "eulareader.h"

#include "logging.h"

#include <QFile>
#include <QTextStream>

QString EulaReader::loadEula()
{
    return loadEula(QStringLiteral("en"));
}

QString EulaReader::loadEula(const QString &locale)
{
    const QString path = locale == QLatin1String("fr_CA") ? QStringLiteral(":/resources/eula_FR_CA.txt")
                                                          : QStringLiteral(":/resources/eula.txt");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        SPDLOG_WARN("Cannot open EULA text for language: {}", locale);
        // English ends the recursion with an empty string. Any other locale tries English once, so
        // a failing "fr_CA" retries eula.txt.
        return locale == QLatin1String("en") ? QString() : loadEula(QStringLiteral("en"));
    }
    QTextStream stream(&file);
    return stream.readAll();
}
