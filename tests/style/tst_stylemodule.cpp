#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtTest>

#include "qmlmodules.h"
#include "staticqmlplugins.h"

namespace {

// A settings object with only the value the footer bar reads.
class BottomSpacingSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int bottomSpacing MEMBER bottomSpacing NOTIFY bottomSpacingChanged)

public:
    int bottomSpacing = 34;

signals:
    void bottomSpacingChanged();
};

const QByteArray kFooterDocument = R"(
import QtQuick
import QtQuick.Templates as T
import VaxonStyle as TS

Item {
    property string wrapped: TS.HtmlWrapper.wrapText("")
    property string nativeWhite: TS.VaxonStyleDefsNative.neutralWhite
    property real footerBottomPadding: footer.bottomPadding

    TS.ToolBar {
        id: footer
        position: T.ToolBar.Footer
    }
}
)";

} // namespace

// The module as a document outside the app sees it: its first import brings
// the native singletons, and the footer bar works with or without the
// root-context settings object.
class TestStyleModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void footerBottomPadding_data()
    {
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("no settings object: desktop value") << false << 16.0;
        QTest::newRow("settings object") << true << 34.0;
    }

    void footerBottomPadding()
    {
        QFETCH(bool, withSettings);
        QFETCH(qreal, expected);

        QQmlEngine engine;
        engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        BottomSpacingSettings settings;
        if (withSettings)
            engine.rootContext()->setContextProperty(QStringLiteral("settings"), &settings);
        QList<QQmlError> warnings;
        connect(&engine, &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &w) { warnings += w; });

        QQmlComponent component(&engine);
        component.setData(kFooterDocument, QUrl(QStringLiteral("qrc:/test/footer.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        QCOMPARE(root->property("footerBottomPadding").toReal(), expected);
        if (withSettings) {
            // The bar follows a later change of the spacing.
            QVERIFY(settings.setProperty("bottomSpacing", 21));
            QCOMPARE(root->property("footerBottomPadding").toReal(), 21.0);
        }
        QCOMPARE(root->property("wrapped").toString().size(), 146);
        QCOMPARE(root->property("nativeWhite").toString(), QStringLiteral("#F9FAFB"));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));
    }

    void backgroundPictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QSize>("logicalSize");
        for (int scale : {1, 2, 3}) {
            const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
            QTest::addRow("bg_ellipse%s", qPrintable(suffix))
                << QStringLiteral("bg_ellipse%1.png").arg(suffix) << scale << QSize(375, 454);
            QTest::addRow("background_gradient%s", qPrintable(suffix))
                << QStringLiteral("background_gradient%1.png").arg(suffix) << scale << QSize(572, 573);
        }
    }

    // The rasterised pictures: the right pixel size for each scale, and the
    // glow's and the cloud's strength where the window shows them.
    void backgroundPictures()
    {
        QFETCH(QString, file);
        QFETCH(int, scale);
        QFETCH(QSize, logicalSize);

        const QImage image(QStringLiteral(":/qt/qml/VaxonStyle/resources/background/") + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), logicalSize * scale);
        const auto alphaAt = [&image](int x, int y) { return qAlpha(image.pixel(x, y)); };

        if (file.startsWith(QStringLiteral("bg_ellipse"))) {
            // Strongest at the top-right corner, gone at the bottom-left.
            QVERIFY2(qAbs(alphaAt(image.width() - 1, 0) - 75) <= 2,
                     qPrintable(QString::number(alphaAt(image.width() - 1, 0))));
            QCOMPARE(alphaAt(0, image.height() - 1), 0);
            // Only the lower-left 126 x 126 square lies inside the window:
            // a faint tint of at most 4 of 255 there.
            int strongest = 0;
            for (int y = image.height() - 126 * scale; y < image.height(); ++y) {
                for (int x = 0; x < 126 * scale; ++x)
                    strongest = qMax(strongest, alphaAt(x, y));
            }
            QVERIFY2(strongest <= 4, qPrintable(QString::number(strongest)));
        } else {
            int strongest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    strongest = qMax(strongest, alphaAt(x, y));
            }
            QVERIFY2(qAbs(strongest - 101) <= 2, qPrintable(QString::number(strongest)));
            QCOMPARE(alphaAt(0, 0), 0);
        }
    }

    void controlDrawings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("checked box") << QStringLiteral("checkbox_checked") << QSize(25, 24);
        QTest::newRow("unchecked box") << QStringLiteral("checkbox_unchecked") << QSize(25, 24);
        QTest::newRow("active dot") << QStringLiteral("page_indicator_active") << QSize(8, 8);
        QTest::newRow("inactive dot") << QStringLiteral("page_indicator_inactive") << QSize(8, 8);
        QTest::newRow("active dot's shadow") << QStringLiteral("page_indicator_active_shadow") << QSize(44, 44);
    }

    // The check box and page dot drawings ship in the module's resources
    // beside their bitmaps, at the bitmaps' logical size.
    void controlDrawings()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString folder = QStringLiteral(":/qt/qml/VaxonStyle/resources/controls/");

        QImageReader drawing(folder + name + QStringLiteral(".svg"));
        QCOMPARE(drawing.format(), QByteArray("svg"));
        QCOMPARE(drawing.size(), size);
        QVERIFY2(!drawing.read().isNull(), qPrintable(drawing.errorString()));
        QCOMPARE(QImage(folder + name + QStringLiteral(".png")).size(), size);
    }
};

QTEST_MAIN(TestStyleModule)
#include "tst_stylemodule.moc"
