/*
 * Runs lupdate over a fixed list of maintenance-page QML and JS files into a temporary .ts file,
 * then reads that XML and counts each source text under its context. initTestCase must fill
 * m_messages before the other slots run, and a failure there fails them all. eachTextOnce rejects
 * any text listed more than once in a context. textsFound checks that chosen texts, including
 * multi-line ones, come out exactly as written.
 */
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The maintenance pages' texts as lupdate extracts them: every text the pages
// show is a literal the tool finds, once per context, including the failure
// texts written as one literal over several lines.
class TstMaintenanceTexts : public QObject
{
    Q_OBJECT

    // context -> source texts, with how often each was listed.
    QMap<QString, QMap<QString, int>> m_messages;

private slots:
    void initTestCase()
    {
        // The directory and its .ts file are deleted when initTestCase returns, so everything
        // needed is copied into m_messages first.
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("pages.ts"));
        QStringList files;
        const QDir app(QStringLiteral(VAXON_APP_DIR));
        for (const char *name : {"OtaFlow.qml", "OtaPage.qml", "OtaPreferences.qml", "SecureElementUpdateFlow.qml",
                                    "SecureElementUpdatePage.qml", "BundleUpdateFlow.qml", "BundleUpdatePage.qml",
                                    "UpdatePageRules.js", "UpdateCheckingView.qml", "UpdateNoticeView.qml",
                                    "UpdateTimeToUpdateView.qml", "SecureElementTimeToUpdateView.qml",
                                    "UpdateInfoFrame.qml", "UpdateUserHintFrame.qml", "UpdateSearchingView.qml",
                                    "UpdateRingSelectionView.qml", "UpdateProgressView.qml", "UpdateSuccessView.qml",
                                    "UpdateFailureView.qml", "UpdateNoUpdateView.qml"})
            files << app.filePath(QString::fromLatin1(name));
        QProcess process;
        // -silent keeps lupdate's progress output quiet, and the path after -ts is the file it
        // writes.
        process.start(QStringLiteral(VAXON_LUPDATE), QStringList{QStringLiteral("-silent")} << files
                                                         << QStringLiteral("-ts") << ts);
        // Waits up to 120000 ms, which is two minutes; a timeout fails here instead of parsing a
        // half-written file.
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString context;
        // The loop ends at the document's end or at the first parse error, which is reported after
        // the loop.
        while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
            if (!xml.isStartElement())
                continue;
            // A context's name element comes before its messages, so context still holds the right
            // name when each source is read.
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                ++m_messages[context][xml.readElementText()];
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }

    void eachTextOnce()
    {
        for (auto context = m_messages.cbegin(); context != m_messages.cend(); ++context) {
            for (auto text = context->cbegin(); text != context->cend(); ++text)
                QVERIFY2(text.value() == 1, qPrintable(context.key() + QLatin1String(": ") + text.key()));
        }
    }

    void textsFound_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("text");
        // A newline followed by 24 spaces matches the line breaks and indentation that the
        // multi-line literal keeps, so the comparison is exact.
        const QString lineBreak = QStringLiteral("\n") + QString(24, QLatin1Char(' '));
        QTest::newRow("leave dialog") << "OtaPage" << "Important: Do not close the app";
        QTest::newRow("leave dialog text") << "OtaPage"
            << "Leaving now stops the update. Your device stays in update mode until you run the update again.";
        QTest::newRow("summary") << "OtaPage" << "Selected stages run in order: %1, %2, then %3.";
        QTest::newRow("download") << "OtaPage" << "Downloading Update";
        QTest::newRow("stage title") << "OtaFlow" << "Updating Secure Element";
        QTest::newRow("progress line") << "OtaFlow" << "Finishing bootloader update...";
        QTest::newRow("stale bond") << "UpdatePageRules"
            << QStringLiteral("<font color=\"%1\">") + lineBreak + "Please unpair the device from system Bluetooth Preferences"
                   + lineBreak + "and try again." + lineBreak + "</font>";
        QTest::newRow("secure-element title") << "SecureElementUpdatePage" << "Security update successfully installed";
        QTest::newRow("heading") << "UpdateTimeToUpdateView" << "Planned update: %1\nSecure Element: %2";
        QTest::newRow("preferences") << "OtaPreferences" << "Use dev keys?\n (FOR DEVELOPERS ONLY)";
        QTest::newRow("versions") << "BundleUpdatePage" << "Tap Refresh Device Info to read the installed bundle versions from the active ring.";
    }

    void textsFound()
    {
        QFETCH(QString, context);
        QFETCH(QString, text);
        // value() gives an empty map for an unknown context, and on failure the message lists the
        // texts found there joined by '|'.
        QVERIFY2(m_messages.value(context).contains(text), qPrintable(QStringList(m_messages.value(context).keys()).join('|')));
    }
};

QTEST_GUILESS_MAIN(TstMaintenanceTexts)
#include "tst_maintenancetexts.moc"
