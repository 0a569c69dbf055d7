#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QLoggingCategory>

#include "qmlmodules.h"
#include "staticqmlplugins.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QApplication::setApplicationName(QStringLiteral("Vaxon"));
    QApplication::setApplicationVersion(QStringLiteral("6.5.1"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(vaxon::desktopMainUrl());
    if (engine.rootObjects().isEmpty())
        return 1;

    qInfo("Vaxon desktop app %s started", qPrintable(QApplication::applicationVersion()));
    return QApplication::exec();
}
