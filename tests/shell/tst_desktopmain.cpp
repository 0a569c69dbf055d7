#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "qmlmodules.h"
#include "staticqmlplugins.h"

// The window the app starts with: loaded from the statically linked VaxonApp
// module exactly as main() loads it.
class TestDesktopMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void loadsAsOneVisibleWindow()
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        QList<QQmlError> warnings;
        connect(&engine, &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &w) { warnings += w; });

        engine.load(vaxon::desktopMainUrl());

        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Vaxon"));
        QVERIFY(window->isVisible());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));
    }
};

QTEST_MAIN(TestDesktopMain)
#include "tst_desktopmain.moc"
