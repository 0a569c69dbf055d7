#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QtTest>

#include "htmlwrapper.h"
#include "vaxonstyledefsnative.h"

using vaxon::HtmlWrapper;

namespace {

const QString kExpectedPrefix = QStringLiteral("<html><head><style>\n"
                                               "ul {\n"
                                               "list-style: disc;\n"
                                               "margin-left: 15px;\n"
                                               "-qt-list-indent: 0;\n"
                                               "}\n"
                                               "ol {\n"
                                               "margin-left: 0px;\n"
                                               "}\n"
                                               "</style></head><body>\n");
const QString kExpectedSuffix = QStringLiteral("\n</body></html>");

// True when the rich-text reader turned any part of the document into an
// image, a link or bold text: what the tags of the test texts would make.
bool holdsMarkup(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.isAnchor() || format.fontWeight() >= QFont::Bold)
                return true;
        }
    }
    return false;
}

QTextBlock blockWithText(const QTextDocument &document, const QString &text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block;
    }
    return {};
}

} // namespace

class TestHtmlWrapper : public QObject
{
    Q_OBJECT

private slots:
    void wrapsBetweenFixedPrefixAndSuffix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("Hold your finger on the sensor");
        QTest::newRow("bullet list") << QStringLiteral("<ul><li>one</li><li>two</li></ul>");
        QTest::newRow("whole document") << QStringLiteral("<html><body><p>inner</p></body></html>");
        QTest::newRow("markup characters") << QStringLiteral("a < b & c > d");
        QTest::newRow("surrounding white space") << QStringLiteral("  \n padded \n ");
    }

    // The text is neither escaped nor trimmed: prefix + text + suffix, 146
    // characters more than the text.
    void wrapsBetweenFixedPrefixAndSuffix()
    {
        QFETCH(QString, text);
        const QString wrapped = HtmlWrapper::wrapText(text);

        QCOMPARE(wrapped, kExpectedPrefix + text + kExpectedSuffix);
        QCOMPARE(wrapped.size(), text.size() + 146);
        // Reserved once at its final length, not grown by the appends.
        QCOMPARE(wrapped.capacity(), wrapped.size());
    }

    // What the rich-text reader makes of the style sheet: disc bullets with a
    // 15 px margin and no list indent, numbered lists without a margin.
    void listsReadBackWithTheirIndents()
    {
        QTextDocument document;
        document.setHtml(HtmlWrapper::wrapText(QStringLiteral(
            "<p>intro</p><ul><li>bullet</li></ul><ol><li>numbered</li></ol>")));

        const QTextBlock bullet = blockWithText(document, QStringLiteral("bullet"));
        QVERIFY(bullet.isValid());
        QVERIFY(bullet.textList());
        QCOMPARE(bullet.textList()->format().style(), QTextListFormat::ListDisc);
        QCOMPARE(bullet.textList()->format().indent(), 0);
        QCOMPARE(bullet.blockFormat().leftMargin(), 15.0);

        const QTextBlock numbered = blockWithText(document, QStringLiteral("numbered"));
        QVERIFY(numbered.isValid());
        QVERIFY(numbered.textList());
        QCOMPARE(numbered.textList()->format().style(), QTextListFormat::ListDecimal);
        QCOMPARE(numbered.blockFormat().leftMargin(), 0.0);

        const QTextBlock intro = blockWithText(document, QStringLiteral("intro"));
        QVERIFY(intro.isValid());
        QVERIFY(!intro.textList());
    }

    // The program's own literals keep their markup; "<" and "&" in them are
    // read as markup as well.
    void ownLiteralsPassAsMarkup()
    {
        QTextDocument document;
        document.setHtml(HtmlWrapper::wrapText(QStringLiteral("<b>Tap</b> twice &amp; wait")));
        QCOMPARE(document.toPlainText().trimmed(), QStringLiteral("Tap twice & wait"));
        QVERIFY(holdsMarkup(document));

        // A whole document inside the wrapper still reads as its body text.
        document.setHtml(HtmlWrapper::wrapText(QStringLiteral("<html><body>inner</body></html>")));
        QCOMPARE(document.toPlainText().trimmed(), QStringLiteral("inner"));
    }

    void outsideTextShowsAsItsCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image tag") << QStringLiteral("<img src=http://x>");
        QTest::newRow("link") << QStringLiteral("<a href=\"http://x\">Update</a>");
        QTest::newRow("entities") << QStringLiteral("Ring &amp; \"Stick\" <2>");
        QTest::newRow("closes the body") << QStringLiteral("</body></html><b>bold</b>");
    }

    // Outside text (an error description, a device name) wrapped whole, or
    // placed into one of the program's literals, is never read as markup.
    void outsideTextShowsAsItsCharacters()
    {
        QFETCH(QString, text);

        QTextDocument whole;
        whole.setHtml(HtmlWrapper::wrapPlainText(text));
        QCOMPARE(whole.toPlainText().trimmed(), text); // the line feed before the body's end reads as a space
        QVERIFY(!holdsMarkup(whole));

        QTextDocument inLiteral;
        inLiteral.setHtml(HtmlWrapper::wrapText(
            QStringLiteral("<ul><li>Device: %1</li></ul>").arg(HtmlWrapper::escapeText(text))));
        const QTextBlock item = inLiteral.begin();
        QCOMPARE(item.text(), QStringLiteral("Device: ") + text);
        QVERIFY(item.textList());
        QVERIFY(!holdsMarkup(inLiteral));
    }

    void plainWrapperKeepsTheDocumentFrame()
    {
        const QString wrapped = HtmlWrapper::wrapPlainText(QStringLiteral("a<b"));
        QCOMPARE(wrapped, kExpectedPrefix + QStringLiteral("a&lt;b") + kExpectedSuffix);
    }

    void sharedTextColours()
    {
        QCOMPARE(vaxon::VaxonStyleDefsNative::neutralWhite(), QStringLiteral("#F9FAFB"));
        QCOMPARE(vaxon::VaxonStyleDefsNative::neutralWhiteT85(), QStringLiteral("#D9D9D9D9"));
        const QColor t85 = QColor::fromString(vaxon::VaxonStyleDefsNative::neutralWhiteT85());
        QCOMPARE(t85.alpha(), 0xD9);
        QCOMPARE(t85.rgb() & 0xFFFFFF, 0xD9D9D9u);
    }
};

QTEST_MAIN(TestHtmlWrapper)
#include "tst_htmlwrapper.moc"
