// Stands in for the shell's "settings" object where no other test area has set
// one: the values the general controls read, with the desktop defaults. Also
// offers the controls tests a way to drop the window's cached pictures before
// the window goes away.
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "qmltestsetup.h"

namespace {

class FakeControlsSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDesktopApp READ isDesktopApp CONSTANT)
    Q_PROPERTY(int gutterSize READ gutterSize CONSTANT)
    Q_PROPERTY(int bottomSpacing READ bottomSpacing CONSTANT)
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY
                   currentLanguageChanged)

public:
    using QObject::QObject;
    bool isDesktopApp() const { return true; }
    int gutterSize() const { return 20; }
    int bottomSpacing() const { return 16; }
    QString currentLanguage() const { return m_language; }
    void setCurrentLanguage(const QString &language)
    {
        if (language == m_language)
            return;
        m_language = language;
        emit currentLanguageChanged();
    }

signals:
    void currentLanguageChanged();

private:
    QString m_language;
};

// Pictures that a test has drawn stay in the engine's picture cache with their
// scene-graph textures; releasing them while the window still exists lets the
// window free those textures instead of leaving them behind at exit.
class ControlsTestWindow : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void releaseResources(QQuickItem *item)
    {
        if (item && item->window())
            item->window()->releaseResources();
    }
};

void setUpControlsFakes(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("settings")).isValid())
        context->setContextProperty(QStringLiteral("settings"), new FakeControlsSettings(engine));
    context->setContextProperty(QStringLiteral("controlsTestWindow"), new ControlsTestWindow(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpControlsFakes);

#include "controlsfakes.moc"
