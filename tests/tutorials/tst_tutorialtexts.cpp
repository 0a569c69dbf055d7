/*
 * Checks the tutorial texts from outside the app by running external tools: lupdate, at the
 * VAXON_LUPDATE path, over the tutorials folder, and jq over the JSON seed in that folder. Every
 * test goes through run, which turns a failed or timed-out process into text beginning "failed: "
 * plus its standard error. Callers either check that prefix or let the following comparison fail
 * on it. The counts and lists compared are fixed expectations of the current catalogue and seed,
 * so editing tutorial texts means updating them here.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The tutorial catalogue as the translation tool reads it, and the tutorial
// text index's seed as jq reads it.
class TstTutorialTexts : public QObject
{
    Q_OBJECT

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Waits up to 120 s; a timeout or a non-zero exit code both yield the "failed" text
        // instead of the output.
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The macro is a string literal, so the path is joined at compile time.
    static QString seedPath() { return QStringLiteral(VAXON_TUTORIALS_DIR "/json/tutorials.json"); }

private slots:
    void catalogueAsTranslationSource()
    {
        // The temporary directory and the generated .ts file are removed when the test returns.
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("catalogue.ts"));
        const QString out = run(QStringLiteral(VAXON_LUPDATE),
                                {QStringLiteral("-silent"), QStringLiteral(VAXON_TUTORIALS_DIR), QStringLiteral("-ts"), ts});
        QVERIFY2(!out.startsWith(QLatin1String("failed")), qPrintable(out));

        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Counts the messages of the context and the places each is used.
        QXmlStreamReader xml(&file);
        // Holds the text of the most recent name element. In a .ts file each context opens with
        // its name, so the message and location elements that follow are counted only inside the
        // TutorialStrings context.
        QString context;
        int sources = 0, locations = 0;
        // Stops at the end of the document or at the first parse error; the check after the loop
        // reports that error.
        while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (context == QLatin1String("TutorialStrings") && xml.name() == QLatin1String("message"))
                ++sources;
            else if (context == QLatin1String("TutorialStrings") && xml.name() == QLatin1String("location"))
                ++locations;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(sources, 183);
        // More locations than messages means some strings are used at more than one place in the
        // sources.
        QCOMPARE(locations, 208);
    }

    void seedIds()
    {
        // With -r, keys_unsorted prints one key per line in file order; sorting makes the check
        // independent of that order.
        const QString ids = run(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".tutorials | keys_unsorted[]"), seedPath()});
        QStringList list = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort();
        QCOMPARE(list, QStringList({"BAT_LEVEL", "CONTACT_US", "ENABLE_BT", "FACTORY_RESET", "HOW_TO_AUTH", "HOW_TO_LOGIN",
                                    "HOW_TO_START", "LED_QUIZ", "PAT_LEGEND", "REPORT_BUG", "SETUP_CHECK", "SYM_LEGEND",
                                    "TURN_ON_NFC", "VAXON_WEB", "XJ3_RECOVERY"}));
        // Collects every tutorial's timeStamp, reduces them with unique and turns the array into a
        // JSON string. Without -r jq prints it quoted, so "[0]" in quotes means every timeStamp is
        // 0.
        const QString stamps = run(QStringLiteral("jq"), {QStringLiteral("[.tutorials[].timeStamp] | unique | tostring"), seedPath()});
        QCOMPARE(stamps.trimmed(), QStringLiteral("\"[0]\""));
    }

    // The service tutorials' step titles in the index carry fixed numbers
    // (the pages fill in their own), worded for the ring.
    void seedServiceStepTitles()
    {
        const QString lines = run(QStringLiteral("jq"), {QStringLiteral("-r"),
                                                          QStringLiteral(".tutorials.HOW_TO_START.contents"), seedPath()});
        QVERIFY2(!lines.contains(QStringLiteral("%1")), "a placeholder is left in the seed");
        QStringList titles;
        // A title is a line starting with digits, a dot and a space and shorter than 50
        // characters; longer numbered body lines are dropped, while duplicate titles are kept.
        const QRegularExpression numbered(QStringLiteral("^\\d+\\. "));
        for (const QString &line : lines.split(QLatin1Char('\n'))) {
            if (numbered.match(line).hasMatch() && line.size() < 50)
                titles << line;
        }
        titles.sort();
        // The how-to-start overview's three numbered items share the entry.
        QCOMPARE(titles, QStringList({"1. Check supported services", "1. Check the battery",
                                      "10. Confirm a new authentication method", "2. Fingerprint verification",
                                      "3. Use your device as a FIDO authenticator.",
                                      "5. Plug in NFC reader", "6. Download desktop app",
                                      "7. Add new authentication method", "7. Enable NFC on your ring",
                                      "8. Add your ring", "9. Enable NFC on your ring"}));
    }

    // What a support search for "rainbow" finds through the index.
    void seedSearch_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("rainbow") << "rainbow" << QStringList({"HOW_TO_AUTH", "LED_QUIZ", "PAT_LEGEND", "SYM_LEGEND"});
        QTest::newRow("set up check") << "check if my ring is already set up" << QStringList({"SETUP_CHECK"});
        QTest::newRow("step title") << "check supported services" << QStringList({"HOW_TO_START"});
    }

    void seedSearch()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, ids);
        // The word goes unescaped into a case-insensitive jq regex. Matching keys come out in the
        // seed's order and are compared unsorted, so each row's ids must follow that order.
        const QString filter = QStringLiteral(".tutorials | to_entries[] | select(.value.contents | test(\"%1\"; \"i\")) | .key").arg(word);
        const QString out = run(QStringLiteral("jq"), {QStringLiteral("-r"), filter, seedPath()});
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), ids);
    }
};

QTEST_GUILESS_MAIN(TstTutorialTexts)
#include "tst_tutorialtexts.moc"
