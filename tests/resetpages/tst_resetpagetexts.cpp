/*
 * Runs the Qt translation tool on six QML pages into a temporary .ts catalogue, then parses its
 * XML into a map from context to source text to the number of places that text is used.
 * initTestCase builds that map once, before any test function runs. The data-driven test then
 * checks each listed text exists in its context with the expected count. A separate test checks
 * that one placeholder title never became a message. A failing tool run or unreadable catalogue
 * fails initTestCase, and Qt Test then runs none of the checks.
 */
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The factory reset, busy, shipping-mode and recovery pages as the
// translation tool reads them: every text of theirs is one message of its
// page's context, texts written in pieces included.
class TstResetPageTexts : public QObject
{
    Q_OBJECT

    // context → source text → number of places it is used
    using Catalogue = QMap<QString, QMap<QString, int>>;

    // On any failure it writes a reason into *failure and returns what it has, so failure must
    // point to a valid string. An empty failure string is the only sign of success.
    static Catalogue readCatalogue(const QStringList &files, QString *failure)
    {
        QTemporaryDir dir;
        // The .ts file lives in a temporary directory that is removed when readCatalogue returns,
        // after the parse has finished.
        const QString ts = dir.filePath(QStringLiteral("pages.ts"));
        QProcess lupdate;
        // VAXON_LUPDATE is a compile-time path to the tool. The files come before "-ts", so every
        // page feeds one catalogue.
        lupdate.start(QStringLiteral(VAXON_LUPDATE), QStringList{QStringLiteral("-silent")} + files
                                                         + QStringList{QStringLiteral("-ts"), ts});
        // Waits up to two minutes. A timeout or a non-zero exit code reports the tool's standard
        // error as the reason.
        if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0) {
            *failure = QString::fromUtf8(lupdate.readAllStandardError());
            return {};
        }
        QFile file(ts);
        if (!file.open(QIODevice::ReadOnly)) {
            *failure = QStringLiteral("no catalogue written");
            return {};
        }
        Catalogue catalogue;
        QXmlStreamReader xml(&file);
        QString context;
        // Counts the location elements of the current message. Each message element resets it to
        // zero.
        int locations = 0;
        // A message lists the places it is used before its source text.
        while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
            if (!xml.isStartElement())
                continue;
            // In a .ts file each context's name element comes before its messages, so every later
            // source is filed under that context.
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("message"))
                locations = 0;
            else if (xml.name() == QLatin1String("location"))
                ++locations;
            else if (xml.name() == QLatin1String("source"))
                catalogue[context][xml.readElementText()] += locations;
        }
        // A parse error is reported as the reason, but the entries read before it are still
        // returned.
        if (xml.hasError())
            *failure = xml.errorString();
        return catalogue;
    }

private slots:
    void initTestCase()
    {
        QStringList files;
        // All six pages go to one lupdate run, so each gets its own context in the single
        // catalogue.
        for (const char *name : {"FactoryResetFlow.qml", "FactoryResetIntro.qml", "FactoryResetPage.qml",
                                 "FactoryResetSpinner.qml", "PowerOff.qml", "XJ3RecoveryMode.qml"})
            files << QStringLiteral(VAXON_APP_QML_DIR "/") + QLatin1String(name);
        QString failure;
        m_catalogue = readCatalogue(files, &failure);
        // A failure here aborts the whole test case, and the message shows the tool's error
        // output.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void eachTextOnce_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("places");
        // The row name is the context plus at most the first 40 bytes of the text, which keeps
        // long HTML texts readable. places defaults to one use.
        const auto row = [](const char *context, const char *text, int places = 1) {
            QTest::addRow("%s: %s", context, QByteArray(text).left(40).constData())
                << QString::fromLatin1(context) << QString::fromUtf8(text) << places;
        };
        row("FactoryResetIntro", "Device factory reset");
        row("FactoryResetIntro", "Are you sure you want to factory reset your Vaxon device?");
        row("FactoryResetIntro",
            "This process will:<ul><li><font color=\"%1\">Erase all data</font> from your device, including saved "
            "fingerprints and log-in credentials</li><li>Restore the device to its factory settings</li><li><font "
            "color=\"%1\">Unpair</font> the device form the app</li></ul>");
        row("FactoryResetIntro", "If you want to factory reset, follow the instructions on the following screen.");
        row("FactoryResetIntro", "Connect");
        row("FactoryResetIntro", "Cancel");
        row("FactoryResetPage", "Make sure:<ul><li>Your device is charged and near your phone</li><li>The device is "
                                "connected to a charger cable</li></ul>");
        row("FactoryResetPage", "Searching for the device");
        row("FactoryResetPage", "Connecting to the device");
        row("FactoryResetPage", "Tap to authenticate reset");
        row("FactoryResetPage", "Factory reset in progress");
        row("FactoryResetPage", "Device factory reset");
        row("FactoryResetPage", "Select a device to factory reset.");
        row("FactoryResetPage", "Factory reset my device");
        row("FactoryResetPage", "Factory reset complete!");
        row("FactoryResetPage", "Your device is now wiped and restored to factory defaults.");
        row("FactoryResetPage", "Got it");
        row("FactoryResetPage", "No device found");
        row("FactoryResetPage", "Factory reset failed");
        // This text appears twice in this page's context, so lupdate lists two locations for it.
        row("FactoryResetPage", "Try again", 2);
        row("FactoryResetPage", "Cancel");
        row("FactoryResetSpinner", "Cancel");
        row("PowerOff", "No device device found");
        row("PowerOff", "Bluetooth is not enabled");
        row("PowerOff", "Bluetooth connection error");
        row("PowerOff", "device connection timed out");
        row("PowerOff", "Device not found");
        row("PowerOff", "Pairing with the device failed");
        row("PowerOff", "Device refused to enter shipping mode");
        row("PowerOff", "Failed to enter Shipping Mode");
        row("PowerOff", "Connecting to device");
        row("PowerOff", "Searching for device");
        row("PowerOff", "Shipping Mode", 2);
        row("PowerOff", "The device will be powered off");
        row("PowerOff", "Please make sure device is not connected to power");
        row("PowerOff", "Continue");
        row("PowerOff", "Select a device to power off");
        row("PowerOff", "Power Off My device");
        row("PowerOff", "Entering Shipping Mode");
        row("PowerOff", "Entering Shipping Mode failed");
        row("PowerOff", "Try again");
        row("PowerOff", "Cancel");
        row("PowerOff", "Shipping Mode entered");
        row("PowerOff", "Your device is now powered off.");
        row("PowerOff", "Got it");
        row("XJ3RecoveryMode", "Vaxon Ring 3 Recovery Mode");
        row("XJ3RecoveryMode", "Let's do it!");
        // Counts are per context: "Cancel" is used twice here but once in each of three other
        // pages.
        row("XJ3RecoveryMode", "Cancel", 2);
        row("XJ3RecoveryMode", "<font color=\"%1\">Disconnect your device</font> from the charger cable");
        row("XJ3RecoveryMode", "Enter next screen");
        row("XJ3RecoveryMode", "Connect device to charger <font color=\"%1\">when requested</font>. If it doesn't work, "
                               "try disconnecting and connecting ring to charger again");
        row("XJ3RecoveryMode", "Vaxon Recovery Mode");
        row("XJ3RecoveryMode", "Confirm");
        row("XJ3RecoveryMode", "Update Secure Element Only");
        row("XJ3RecoveryMode", "Please select update channel:");
        row("XJ3RecoveryMode", "Display only ranked channels (recommended)");
        row("XJ3RecoveryMode", "Display all channels");
        row("XJ3RecoveryMode", "Select update channel");
        row("XJ3RecoveryMode", "Download MFG firmware\n(INTERNAL APP ONLY)");
        row("XJ3RecoveryMode", "Bootloader channel");
        // Translated on its own: the server's reason is appended, escaped.
        row("XJ3RecoveryMode", "Failed to refresh: ");
        row("XJ3RecoveryMode", "Refresh");
    }

    void eachTextOnce()
    {
        QFETCH(QString, context);
        QFETCH(QString, text);
        QFETCH(int, places);
        // Checks presence first, so a missing text is reported with its context and text. A plain
        // count comparison would only show 0.
        QVERIFY2(m_catalogue.value(context).contains(text), qPrintable(context + QLatin1String(": ") + text));
        QCOMPARE(m_catalogue.value(context).value(text), places);
    }

    // The "<>" of an idle reset is no text to translate.
    void placeholderTitleIsNotTranslated()
    {
        // The page's title for an idle reset is written as "<>" and must not appear as a source
        // text.
        QVERIFY(!m_catalogue.value(QStringLiteral("FactoryResetPage")).contains(QStringLiteral("<>")));
    }

private:
    // Filled once in initTestCase and read by every data row and by the placeholder test.
    Catalogue m_catalogue;
};

QTEST_GUILESS_MAIN(TstResetPageTexts)

#include "tst_resetpagetexts.moc"
