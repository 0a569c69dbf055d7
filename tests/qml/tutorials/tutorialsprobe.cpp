// The tutorials area's window on what QML cannot reach: resource files, the
// app's built translations and the engine's retranslation.
#include "../shared/pagetranslations.h"
#include "qmltestsetup.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QMetaProperty>
#include <QVariantMap>

namespace {

class TutorialsProbe : public QObject
{
    Q_OBJECT
public:
    explicit TutorialsProbe(QQmlEngine *engine) : QObject(engine), m_translations(new PageTranslations(engine)) {}

    // The text of a file or resource (":/..."), empty when it cannot be read.
    Q_INVOKABLE QString readText(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The properties an object's QML type declares (those beyond QObject's),
    // by name; a QML singleton does not list them to a script.
    Q_INVOKABLE QVariantMap declaredProperties(QObject *object) const
    {
        QVariantMap properties;
        const QMetaObject *meta = object ? object->metaObject() : nullptr;
        for (int i = meta ? QObject::staticMetaObject.propertyCount() : 0; meta && i < meta->propertyCount(); ++i)
            properties.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(object));
        return properties;
    }

    // Installs the app's built catalogue of a language ("" or "en": none) and
    // re-translates the engine's texts, as the shell does on a language change.
    Q_INVOKABLE bool setLanguage(const QString &language) { return m_translations->setLanguage(language); }

private:
    PageTranslations *m_translations; // owned by the engine
};

void setUpTutorialsProbe(QQmlEngine *engine)
{
    if (!QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("tutorials")))
        return;
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("tutorialsProbe"), new TutorialsProbe(engine));
    // The pages read the application's one settings object.
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
}

} // namespace

VAXON_QML_TEST_SETUP(setUpTutorialsProbe);

#include "tutorialsprobe.moc"
