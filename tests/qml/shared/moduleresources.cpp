// Lets QML tests see what a module really ships: the files of its resource
// folders and the text of its module file, so a test compares its own table
// against the module rather than against itself.
#include <QDirIterator>
#include <QFile>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include "qmltestsetup.h"

namespace {

class ModuleResources : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Every file below the resource folder `folder` (":/qt/qml/..."), as
    // paths relative to it, sorted.
    Q_INVOKABLE QStringList files(const QString &folder) const
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1));
        found.sort();
        return found;
    }

    Q_INVOKABLE QString text(const QString &path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
};

void setUpModuleResources(QQmlEngine *engine)
{
    engine->rootContext()->setContextProperty(QStringLiteral("moduleResources"),
                                              new ModuleResources(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpModuleResources);

#include "moduleresources.moc"
