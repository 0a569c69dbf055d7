#include "vaxonappimpl.h"

#include "logging.h"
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

void VaxonAppImpl::initLanguage()
{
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

QStringList VaxonAppImpl::translationFolders()
{
    const QString sub = QStringLiteral("/translations");
    return {
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + sub,
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + sub,
        QDir::currentPath() + sub,
        QCoreApplication::applicationDirPath() + sub,
        QStringLiteral(":/translations"),
    };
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
        if (QFileInfo::exists(path) && m_translator->load(path)) {
            installTranslator(m_translator);
            qDebug() << "Translation loaded from:" << path;
            return;
        }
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
