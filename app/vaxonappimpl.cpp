#include "vaxonappimpl.h"

#include "fatalsignalnote.h"
#include "firstframegate.h"
#include "logging.h"
#include "setasidefile.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QWindow>

#include <algorithm>

VaxonAppImpl::VaxonAppImpl(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_translator(new QTranslator(this))
{
    installEventFilter(&m_backButtonFilter);
}

VaxonAppImpl::~VaxonAppImpl()
{
    FatalSignalNote::disarm();
}

namespace {

// The start marker, in the application's settings: the user's translation
// file that the running start uses, as it was then (size and time of its
// last change), from the window's first frame until the first page.
const QString StartTranslationFile = QStringLiteral("startTranslation/file");
const QString StartTranslationSize = QStringLiteral("startTranslation/size");
const QString StartTranslationModified = QStringLiteral("startTranslation/modified");

bool inUserFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString &userFolder : VaxonAppImpl::userTranslationFolders()) {
        if (folder == QDir::cleanPath(userFolder))
            return true;
    }
    return false;
}

void clearStartMarker()
{
    QSettings settings;
    if (!settings.contains(StartTranslationFile))
        return;
    settings.remove(QStringLiteral("startTranslation"));
    settings.sync();
}

using UserTranslation = VaxonAppImpl::UserTranslation;

// The crash note: the user's translation file in use when the program died
// of a crash, one line each for its path, size and time of change. It sits
// beside the settings file.
QString crashNotePath()
{
    return QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/crashed-translation");
}

QByteArray crashNoteText(const UserTranslation &file)
{
    return file.path.toUtf8() + '\n' + QByteArray::number(file.size) + '\n' + QByteArray::number(file.modified)
           + '\n';
}

// What the last run's crash left, if anything; the note is gone afterwards.
std::optional<UserTranslation> takeCrashNote()
{
    QFile note(crashNotePath());
    if (!note.exists())
        return std::nullopt;
    const QByteArray text = note.open(QIODevice::ReadOnly) ? note.read(64 * 1024) : QByteArray();
    note.close();
    if (!note.remove())
        SPDLOG_WARN("The note of a crash with a translation file in use cannot be removed");
    const QList<QByteArray> lines = text.split('\n');
    bool sizeRead = false;
    bool modifiedRead = false;
    UserTranslation file;
    if (lines.size() >= 3) {
        file.path = QString::fromUtf8(lines.at(0));
        file.size = lines.at(1).toLongLong(&sizeRead);
        file.modified = lines.at(2).toLongLong(&modifiedRead);
    }
    if (file.path.isEmpty() || !sizeRead || !modifiedRead) {
        SPDLOG_WARN("The note of a crash with a translation file in use does not read; it is ignored");
        return std::nullopt;
    }
    return file;
}

std::optional<UserTranslation> takeStartMarker()
{
    QSettings settings;
    const QString path = settings.value(StartTranslationFile).toString();
    if (path.isEmpty())
        return std::nullopt;
    UserTranslation file{path, settings.value(StartTranslationSize).toLongLong(),
                         settings.value(StartTranslationModified).toLongLong()};
    clearStartMarker();
    return file;
}

} // namespace

UserTranslation UserTranslation::of(const QString &path)
{
    const QFileInfo file(path);
    return {QDir::cleanPath(file.absoluteFilePath()), file.size(), file.lastModified().toMSecsSinceEpoch()};
}

bool UserTranslation::isUnchanged() const
{
    const QFileInfo file(path);
    return inUserFolder(path) && file.exists() && file.size() == size
           && file.lastModified().toMSecsSinceEpoch() == modified;
}

void VaxonAppImpl::initLanguage()
{
    setAsideTranslationOfFailedStart();
    if (FirstFrameGate *gate = FirstFrameGate::instance()) {
        m_watchingStart = true;
        connect(gate, &FirstFrameGate::opened, this, &VaxonAppImpl::onFirstFrame,
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        connect(gate, &FirstFrameGate::firstPageShown, this, &VaxonAppImpl::endStartWatch,
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        // A start that ends on its own before its first page did not fail.
        connect(this, &QCoreApplication::aboutToQuit, this, &VaxonAppImpl::endStartWatch, Qt::UniqueConnection);
    }
    QString language = QSettings().value(QStringLiteral("language"), QString()).toString();
    if (language.isEmpty()) {
        const QString locale = QLocale::system().name();
        language = locale.startsWith(QLatin1String("fr")) ? QStringLiteral("fr_CA") : QStringLiteral("en");
    }
    setLanguage(language);
    Settings::instance()->setCurrentLanguage(language);
    connect(Settings::instance(), &Settings::currentLanguageChanged, this, &VaxonAppImpl::onCurrentLanguageChanged,
            Qt::UniqueConnection);
}

void VaxonAppImpl::setLanguage(const QString &language)
{
    if (language == m_currentLanguage)
        return;
    loadTranslation(language);
    m_currentLanguage = language;
    QSettings().setValue(QStringLiteral("language"), language);
    if (!m_changing)
        Settings::instance()->setCurrentLanguage(language);
    emit languageChanged();
}

QStringList VaxonAppImpl::userTranslationFolders()
{
    const QString sub = QStringLiteral("/translations");
    return {
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + sub,
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + sub,
    };
}

QStringList VaxonAppImpl::translationFolders()
{
    const QString sub = QStringLiteral("/translations");
    return userTranslationFolders()
           + QStringList{
               QDir::currentPath() + sub,
               QCoreApplication::applicationDirPath() + sub,
               QStringLiteral(":/translations"),
           };
}

// The last run died of a crash while a user's translation file was in use,
// or its start drew its window and never its first page: that file is the
// likely cause (a damaged one crashes the first text it translates, at every
// start). It is kept aside, and the look-up goes on to the next folder. A
// start ended otherwise before its window (killed, a logout) marks nothing.
void VaxonAppImpl::setAsideTranslationOfFailedStart()
{
    const std::optional<UserTranslation> crashed = takeCrashNote();
    const std::optional<UserTranslation> unfinished = takeStartMarker();
    if (crashed)
        setAsideTranslation(*crashed, "was in use when the last run crashed");
    if (unfinished && (!crashed || unfinished->path != crashed->path))
        setAsideTranslation(*unfinished, "kept the last start from its first page");
}

void VaxonAppImpl::setAsideTranslation(const UserTranslation &file, const char *why)
{
    const QString name = QFileInfo(file.path).fileName();
    // A file put there since (the user's own repair) is not the one that failed.
    if (!file.isUnchanged()) {
        SPDLOG_INFO("Translation {} {}; that file is gone or changed", name, why);
        return;
    }
    QString error;
    const QString target = SetAsideFile::moveAside(file.path, &error);
    if (target.isEmpty()) {
        SPDLOG_ERROR("Translation {} from the data folder {} and cannot be set aside ({}): it is not used", name, why,
                     error);
        m_refusedTranslation = file.path;
        return;
    }
    SPDLOG_ERROR("Translation {} from the data folder {}: set aside as {}", name, why, QFileInfo(target).fileName());
}

// Written to disk at once: what comes next may crash.
void VaxonAppImpl::onFirstFrame()
{
    if (!m_watchingStart || !m_userTranslation)
        return;
    QSettings settings;
    settings.setValue(StartTranslationFile, m_userTranslation->path);
    settings.setValue(StartTranslationSize, m_userTranslation->size);
    settings.setValue(StartTranslationModified, m_userTranslation->modified);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        SPDLOG_WARN("The start marker for translation {} cannot be written", QFileInfo(m_userTranslation->path).fileName());
}

void VaxonAppImpl::endStartWatch()
{
    if (!m_watchingStart)
        return;
    m_watchingStart = false;
    clearStartMarker();
}

void VaxonAppImpl::useUserTranslation(const std::optional<UserTranslation> &file)
{
    m_userTranslation = file;
    if (!file) {
        FatalSignalNote::disarm();
        return;
    }
    const QString note = crashNotePath();
    QDir().mkpath(QFileInfo(note).absolutePath());
    FatalSignalNote::arm(note, crashNoteText(*file));
}

void VaxonAppImpl::loadTranslation(const QString &language)
{
    if (!m_translator) {
        SPDLOG_ERROR("Translator not initialized");
        return;
    }
    removeTranslator(m_translator);
    useUserTranslation(std::nullopt);
    const QString fileName = QStringLiteral("vaxon_") + language + QStringLiteral(".qm");
    for (const QString &folder : translationFolders()) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QDir::cleanPath(path) == m_refusedTranslation || !QFileInfo::exists(path))
            continue;
        // Noted before the file is read: reading a damaged one, or any text
        // it translates later, may be what crashes.
        const bool userFile = inUserFolder(path);
        if (userFile)
            useUserTranslation(UserTranslation::of(path));
        if (m_translator->load(path)) {
            installTranslator(m_translator);
            qDebug() << "Translation loaded from:" << path;
            return;
        }
        if (userFile)
            useUserTranslation(std::nullopt);
    }
    qDebug() << "Could not load translation for language:" << language;
    // An empty translator: the interface falls back to its source texts
    // instead of keeping the previous language's.
    delete m_translator;
    m_translator = new QTranslator(this);
    installTranslator(m_translator);
}

void VaxonAppImpl::onCurrentLanguageChanged()
{
    qDebug() << "VaxonAppImpl received currentLanguageChanged signal";
    if (m_changing)
        return;
    const QString language = Settings::instance()->currentLanguage();
    qDebug() << "New language from Settings:" << language;
    qDebug() << "Current language:" << m_currentLanguage;
    if (language == m_currentLanguage)
        return;
    m_changing = true;
    setLanguage(language);
    m_changing = false;
}

bool VaxonAppImpl::BackButtonFilter::eventFilter(QObject *receiver, QEvent *event)
{
    // Every event of the main thread passes here, also those sent to the web
    // engine's own receivers, which are not always whole QObjects to the
    // program (no member of theirs may be called): the receiver is only
    // compared with the application's windows, and only for a back button
    // press. A press reaches the window first and then, through the window,
    // each item it is delivered to: only the window's delivery is one press.
    if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    const bool toAWindow = std::any_of(windows.cbegin(), windows.cend(),
                                       [receiver](const QWindow *window) { return window == receiver; });
    if (toAWindow) {
        SPDLOG_INFO("HW back button clicked");
        emit m_app.navigateBackTriggered();
    }
    return false;
}
