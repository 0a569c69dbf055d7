// The "reportpages" Quick Test area: the pages of the passkey list, the issue
// report and the device logging run against scripted stand-ins of the core
// objects, which the test files build and publish on the root context
// through "pageContext". "settings" is the real Settings seen through a
// writable copy, so that a test can shorten the device-search time the
// pages read from it.
#include "qmltestsetup.h"
#include "settings.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>

#include <algorithm>

namespace {

class PageContext : public QObject
{
    Q_OBJECT

public:
    PageContext(QQmlContext *context, QObject *parent) : QObject(parent), m_context(context) {}
    Q_INVOKABLE void set(const QString &name, const QVariant &value) { m_context->setContextProperty(name, value); }

private:
    QQmlContext *m_context;
};

} // namespace

namespace vaxon::test {

// Every readable property of the Settings singleton, copied into a map that
// tests may change (the device-search time, for one).
QQmlPropertyMap *writableSettings(QObject *parent)
{
    auto *map = new QQmlPropertyMap(parent);
    const QMetaObject *meta = Settings::instance()->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        map->insert(QString::fromLatin1(property.name()), property.read(Settings::instance()));
    }
    return map;
}

} // namespace vaxon::test

namespace {

void provideReportPagesFakes(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    const bool fakesArea = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
        return argument.endsWith(QLatin1String("/reportpages")) || argument.contains(QLatin1String("/reportpages/"));
    });
    if (!fakesArea)
        return;
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("pageContext"), new PageContext(context, engine));
    context->setContextProperty(QStringLiteral("settings"), vaxon::test::writableSettings(engine));
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), false);
}

} // namespace

VAXON_QML_TEST_SETUP(provideReportPagesFakes);

#include "reportpagesfakes.moc"
