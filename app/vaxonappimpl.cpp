#include "vaxonappimpl.h"

#include "firstframegate.h"
#include "logging.h"
#include "setasidefile.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

VaxonAppImpl::VaxonAppImpl(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_translator(new QTranslator(this))
{
    installEventFilter(&m_backButtonFilter);
}

VaxonAppImpl::~VaxonAppImpl() = default;

namespace {

// The start marker, in the application's settings: the user's translation
// file that the running start loaded, as it was then (size and time of its
// last change), until the start has drawn its first window.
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

} // namespace

void VaxonAppImpl::initLanguage()
{
    setAsideTranslationOfFailedStart();
    if (FirstFrameGate *gate = FirstFrameGate::instance()) {
        m_watchingStart = true;
        connect(gate, &FirstFrameGate::opened, this, &VaxonAppImpl::onFirstFrame,
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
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

// A start that loaded a user's translation file and never drew its first
// window left the marker behind. Whatever stopped it, that file is the
// likely cause (a damaged one crashes the first page, at every start): it is
// kept aside, and the look-up goes on to the next folder.
void VaxonAppImpl::setAsideTranslationOfFailedStart()
{
    QSettings settings;
    const QString path = settings.value(StartTranslationFile).toString();
    if (path.isEmpty())
        return;
    const qint64 size = settings.value(StartTranslationSize).toLongLong();
    const qint64 modified = settings.value(StartTranslationModified).toLongLong();
    clearStartMarker();
    const QFileInfo file(path);
    const QString name = file.fileName();
    // A file put there since (the user's own repair) is not the one that failed.
    if (!inUserFolder(path) || !file.exists() || file.size() != size
        || file.lastModified().toMSecsSinceEpoch() != modified) {
        SPDLOG_INFO("The last start ended before its window with translation {} loaded; that file is gone or changed",
                    name);
        return;
    }
    QString error;
    const QString target = SetAsideFile::moveAside(path, &error);
    if (target.isEmpty()) {
        SPDLOG_ERROR("Translation {} from the data folder kept the last start from its window and cannot be set "
                     "aside ({}): it is not used",
                     name, error);
        m_refusedTranslation = QDir::cleanPath(file.absoluteFilePath());
        return;
    }
    SPDLOG_ERROR("Translation {} from the data folder kept the last start from its window: set aside as {}", name,
                 QFileInfo(target).fileName());
}

// Written to disk at once: what comes next may crash.
void VaxonAppImpl::recordStartTranslation(const QString &path)
{
    const QFileInfo file(path);
    QSettings settings;
    settings.setValue(StartTranslationFile, QDir::cleanPath(file.absoluteFilePath()));
    settings.setValue(StartTranslationSize, file.size());
    settings.setValue(StartTranslationModified, file.lastModified().toMSecsSinceEpoch());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        SPDLOG_WARN("The start marker for translation {} cannot be written", file.fileName());
}

void VaxonAppImpl::onFirstFrame()
{
    m_watchingStart = false;
    clearStartMarker();
}

void VaxonAppImpl::loadTranslation(const QString &language)
{
    if (!m_translator) {
        SPDLOG_ERROR("Translator not initialized");
        return;
    }
    removeTranslator(m_translator);
    const QString fileName = QStringLiteral("vaxon_") + language + QStringLiteral(".qm");
    for (const QString &folder : translationFolders()) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QDir::cleanPath(path) == m_refusedTranslation || !QFileInfo::exists(path))
            continue;
        // Recorded before the file is read: reading a damaged one, or the
        // first text it translates, may be what crashes.
        const bool watched = m_watchingStart && inUserFolder(path);
        if (watched)
            recordStartTranslation(path);
        if (m_translator->load(path)) {
            installTranslator(m_translator);
            qDebug() << "Translation loaded from:" << path;
            return;
        }
        if (watched)
            clearStartMarker();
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
    // A press reaches the window first and then, through the window, each
    // item it is delivered to: only the window's delivery is one user press.
    if (event->type() == QEvent::MouseButtonPress && receiver->isWindowType()
        && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
        SPDLOG_INFO("HW back button clicked");
        emit m_app.navigateBackTriggered();
    }
    return false;
}
