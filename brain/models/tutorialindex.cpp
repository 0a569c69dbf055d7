/*
 * Keeps a QMap from tutorial id to searchable text and time stamp. It is loaded at construction
 * from the user's JSON copy or, failing that, built from the seed resource and written back by
 * sync. A damaged user copy is moved aside so the seed can replace it. A copy that can be neither
 * read nor moved clears m_writable and is not overwritten in that run. The search model asks
 * matchingTutorials for the ids whose text matches its expression.
 */
#include "models/tutorialindex.h"

#include "logging.h"
#include "setasidefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>

#include <exception>

TutorialIndex::TutorialIndex(QObject *parent)
    : TutorialIndex(defaultFilePath(), QString::fromLatin1(SeedPath), parent)
{
}

TutorialIndex::TutorialIndex(QString filePath, QString seedPath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_seedPath(std::move(seedPath))
{
    load();
}

QString TutorialIndex::defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder is made here so the first sync can create the file in it.
    QDir().mkpath(folder);
    return folder + QDir::separator() + QStringLiteral("tutorial_index.json");
}

TutorialIndex *TutorialIndex::instance()
{
    // The index is a child of the application object. Once the application deletes it the pointer
    // turns null, and made keeps it from being built again, so later calls return null.
    static QPointer<TutorialIndex> index;
    static bool made = false;
    if (!made && QCoreApplication::instance()) {
        made = true;
        index = new TutorialIndex(QCoreApplication::instance());
    }
    return index.data();
}

void TutorialIndex::load()
{
    bool loaded = false;
    try {
        // An exception while reading counts as no usable copy, so the seed is used.
        loaded = loadUserCopy();
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Failed to initialize JSON: {}", exception.what());
    }
    if (!loaded)
        seed();
}

bool TutorialIndex::loadUserCopy()
{
    QFile file(m_filePath);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        // Left as it is; this run searches the shipped index.
        SPDLOG_ERROR("Tutorial index {} cannot be read ({}): using the shipped index", m_filePath,
                     file.errorString());
        m_writable = false;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    QString fault;
    if (error.error != QJsonParseError::NoError) {
        SPDLOG_CRITICAL("JSON parse error: {}", error.errorString());
        fault = error.errorString();
    } else if (!document.isObject()) {
        SPDLOG_ERROR("JSON is not object");
        fault = QStringLiteral("not an object");
    } else {
        build(document.object());
        if (!m_index.isEmpty())
            return true;
        SPDLOG_ERROR("Empty tutorials? ");
        fault = QStringLiteral("no tutorials");
    }
    // The shipped index replaces it; the old file is kept beside it.
    const QString target = SetAsideFile::moveAside(m_filePath);
    // An empty target means the move failed. Writing the seed would then overwrite the damaged
    // file, so sync is turned off for this run.
    if (!target.isEmpty()) {
        SPDLOG_ERROR("Tutorial index {} is damaged ({}): kept as {} and made anew", m_filePath, fault, target);
    } else {
        SPDLOG_ERROR("Tutorial index {} is damaged ({}) and cannot be moved aside: using the shipped index",
                     m_filePath, fault);
        m_writable = false;
    }
    return false;
}

void TutorialIndex::seed()
{
    // A seed that cannot be opened leaves the index empty, and nothing is written.
    m_index.clear();
    QFile file(m_seedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_CRITICAL("Could not open seed index - {}", file.errorString());
        return;
    }
    build(QJsonDocument::fromJson(file.readAll()).object());
    sync();
}

void TutorialIndex::build(const QJsonObject &document)
{
    m_index.clear();
    const QJsonObject tutorials = document.value(QStringLiteral("tutorials")).toObject();
    for (auto member = tutorials.begin(); member != tutorials.end(); ++member) {
        const QJsonObject entry = member.value().toObject();
        // A missing timeStamp reads as 0, the Unix epoch in UTC. Missing contents read as an empty
        // string.
        const qint64 seconds = entry.value(QStringLiteral("timeStamp")).toInteger(0);
        m_index.insert(member.key(), {entry.value(QStringLiteral("contents")).toString(),
                                      QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)});
    }
}

void TutorialIndex::sync()
{
    if (!m_writable)
        return;
    QJsonObject tutorials;
    for (auto entry = m_index.cbegin(); entry != m_index.cend(); ++entry) {
        tutorials.insert(entry.key(), QJsonObject{{QStringLiteral("contents"), entry->contents},
                                                  {QStringLiteral("timeStamp"), entry->timeStamp.toSecsSinceEpoch()}});
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("tutorials"), tutorials}}).toJson(QJsonDocument::Indented);
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SPDLOG_ERROR("Could not open file {}: {}", m_filePath, file.errorString());
        return;
    }
    // A short or unflushed write leaves a partial file. Removing it means the next load finds no
    // copy and seeds again, rather than reading the partial file as damaged.
    if (file.write(bytes) < bytes.size() || !file.flush()) {
        SPDLOG_ERROR("Could not write JSON: {}", file.errorString());
        file.close();
        file.remove();
    }
}

QStringList TutorialIndex::matchingTutorials(const QRegularExpression &expression) const
{
    QStringList ids;
    // QMap iterates in ascending key order, which gives the result its order. An empty expression
    // matches every entry.
    for (auto entry = m_index.cbegin(); entry != m_index.cend(); ++entry) {
        if (expression.match(entry->contents).hasMatch())
            ids.append(entry.key());
    }
    return ids;
}

QString TutorialIndex::str(const QString &, const QString &data) const
{
    return data;
}

void TutorialIndex::refresh() {}
