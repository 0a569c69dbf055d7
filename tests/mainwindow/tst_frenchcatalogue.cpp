// The built French (Canada) catalogue as an independent tool reads it:
// lconvert turns vaxon_fr_CA.qm back into a TS document, and each page's
// context must hold exactly the entries its texts need, no more, no fewer.

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using Entries = QMap<QString, QString>;

// Runs as two phases: initTestCase fills m_catalogue once from the converted catalogue, then each
// data row checks one context against its expected map in both directions. A failure in
// initTestCase stops QtTest from running any row.
class TestFrenchCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contextsHoldExactlyTheirEntries_data();
    void contextsHoldExactlyTheirEntries();

private:
    // Maps each context name to its source-to-translation map. It is filled once in initTestCase
    // and read by every row. A context with no translation element in the file never gets a key
    // here.
    QMap<QString, Entries> m_catalogue;
};

void TestFrenchCatalogue::initTestCase()
{
    // The temporary folder and the TS file in it are deleted when initTestCase returns. That is
    // safe only because the whole parse finishes inside this function.
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("catalogue.ts"));
    QProcess lconvert;
    // VAXON_LCONVERT and VAXON_FRENCH_QM are not defined in this file. They must expand to string
    // literals, because QStringLiteral accepts nothing else.
    lconvert.start(QStringLiteral(VAXON_LCONVERT),
                   {QStringLiteral("-i"), QStringLiteral(VAXON_FRENCH_QM), QStringLiteral("-of"), QStringLiteral("ts"),
                    QStringLiteral("-o"), ts});
    // Waits up to 60 s. A tool that never starts or that hangs fails here, before any output is
    // read.
    QVERIFY(lconvert.waitForFinished(60000));
    // A non-zero exit fails with lconvert's standard error as the message, so the cause shows in
    // the test log.
    QVERIFY2(lconvert.exitCode() == 0, lconvert.readAllStandardError().constData());

    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Both values carry across iterations. Each translation is filed under the last name and the
    // last source read before it, which relies on the TS order of context name, then message
    // source, then translation.
    QString context;
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // readElementText consumes up to the matching end element, so the next readNext continues
        // after it. QMap::insert replaces an existing key, so a repeated source in one context
        // keeps only its last translation.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            m_catalogue[context].insert(source, xml.readElementText());
    }
    // Checked after the loop because atEnd also turns true on a parse error. Without this check, a
    // truncated file would pass with a partial catalogue.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

// Each row names a context and the complete map it must hold. Any source the catalogue has that is
// missing here fails as an extra entry, so new texts must be listed.
void TestFrenchCatalogue::contextsHoldExactlyTheirEntries_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<Entries>("expected");

    // The row name repeats the context name, so a failure report identifies the context directly.
    QTest::newRow("SplashScreen") << "SplashScreen" << Entries{{"Welcome to", "Bienvenue sur"}};
    QTest::newRow("EulaPage") << "EulaPage" << Entries{
        {"Required agreement", "Entente requise"},
        {"Please read and accept before the setup", "Veuillez lire et accepter avant la configuration"},
        {"Read more", "En savoir plus"},
        {"Back to top", "Retour en haut"},
        {"I know and accept the <a href=\"%1\">Vaxon Ring Mobile Application End User License Agreement</a>",
         "Je connais et j'accepte le <a href=\"%1\">Contrat de licence d'utilisateur final de l'application mobile "
         "Vaxon Ring</a>"},
        {"Continue", "Continuer"}};
    // The home page's tab bar follows the language like the tabs it switches.
    QTest::newRow("HomePage") << "HomePage" << Entries{
        {"Device", "Appareil"}, {"Support", "Assistance"}, {"About", "À propos"}};
    // The "Last sync: %1" translation has a no-break space before the colon. An ordinary space
    // there would fail the equality check.
    QTest::newRow("HomePageRingTab") << "HomePageRingTab" << Entries{
        {"Device update available", "Mise à jour de l'appareil disponible"},
        {"For the best experience, please update the firmware on your Vaxon device.",
         "Pour une expérience optimale, veuillez mettre à jour le micrologiciel de votre appareil Vaxon."},
        {"Check for updates", "Vérifier les mises à jour"},
        {"Vaxon Ring", "Vaxon Ring"},
        {"Vaxon Orvalet", "Vaxon Orvalet"},
        {"Disconnected", "Déconnecté"},
        {"Charging", "Chargement"},
        {"Connected", "Connecté"},
        {"Connect your device to a charge cable or tap the fingerprint sensor once to view battery levels in the app.",
         "Branchez votre appareil à un câble de charge ou appuyez une fois sur le capteur d'empreintes digitales pour "
         "afficher les niveaux de batterie dans l'application."},
        {"Last sync: %1", QStringLiteral("Dernière synchronisation\u00a0: %1")},
        {"<b>Learn more</b>", "<b>En savoir plus</b>"},
        {"Quick tips", "Conseils rapides"},
        {"How do I start using my device?", "Comment commencer à utiliser mon appareil ?"},
        {"What do my device LEDs mean?", "Que signifient les DEL de mon appareil ?"},
        {"Details", "Détails"},
        {"Saved fingerprints", "Empreintes numériques enregistrées"},
        {"Serial number", "Numéro de série"},
        {"Firmware version", "Version du micrologiciel"},
        {"FIDO Applet version", "Version de l'applet FIDO"},
        {"Bootloader version", "Version du chargeur de démarrage"},
        {"Hardware revision", "Révision du matériel"},
        {"Settings", "Paramètres"},
        {"Notifications", "Notifications"},
        {"Language", "Langue"},
        {"Unpair the device", "Dissocier l'appareil"},
        {"Factory reset", "Réinitialisation d'usine"},
        // The device model's word, so that a device without hand and finger
        // hides the saved-fingerprints row in French as in English.
        {"Unselected", "Non sélectionné"}};
    // "Cancel" also appears in LoginPopup and PairDeviceFlow. Because lookups are per context,
    // each row must list it separately.
    QTest::newRow("UnpairRingPopup") << "UnpairRingPopup" << Entries{
        {"Unpair your device", "Désappariez votre appareil"},
        {"Are you sure you want to unpair your device?", "Êtes-vous certain de vouloir désapparier votre appareil ?"},
        {"This process will:<ul><li>Disconnect your device from your phone.</li><li>Retain all data on the device so "
         "that you can pair it again at any time.</li></ul>",
         "Ce processus va:<ul><li>Déconnecter votre appareil de votre téléphone.</li><li>Conserver toutes les données "
         "sur l’appareil afin que vous puissiez le jumeler de nouveau en tout temps.</li></ul>"},
        {"Unpair my device", "Désapparier mon appareil"},
        {"Cancel", "Annuler"}};
    QTest::newRow("AboutPage") << "AboutPage" << Entries{
        {"About", "À propos de"},
        {"Go to Vaxon website", "Accéder au site Web de Vaxon"},
        {"Contact us", "Contactez-nous"},
        {"Report a bug", "Rapporter un bogue"},
        {"Terms of service", "Conditions d'utilisation"},
        {"Privacy policy", "Politique de confidentialité"},
        {"Sign in to your organization", "Se connecter à votre organisation"},
        {"Version %1", "Version %1"}};
    QTest::newRow("LoginPopup") << "LoginPopup" << Entries{
        {"Login to organization", QStringLiteral("Connexion à l’organisation")},
        {"Organization name:", QStringLiteral("Nom de l’organisation:")},
        {"Login:", "Identifiant:"},
        {"Password:", "Mot de passe:"},
        {"Login", "Connexion"},
        {"Cancel", "Annuler"},
        {"User logged in", "Utilisateur connecté"},
        {"User logged out", "Utilisateur déconnecté"}};
    // The same source can translate differently per context. "About" is "À propos" here but "À
    // propos de" in AboutPage, and "Support" stays "Support" here but is "Assistance" in HomePage.
    QTest::newRow("ControlTesting") << "ControlTesting" << Entries{
        {"Allow", "Permettre"},
        {"Deny", "Renier"},
        {"OK", "D'ACCORD"},
        {"Synchronize", "Synchroniser"},
        {"E-mail", "Courriel"},
        {"Calendar", "Calendrier"},
        {"Contacts", "Contacts"},
        {"Ring", "Ring"},
        {"Support", "Support"},
        {"About", "À propos"},
        {"When choosing a finger", "Lors du choix d'un doigt"}};
    // "Ring" becomes "Bague" in this context while ControlTesting keeps "Ring". This shows again
    // that the check is keyed by context, not by source alone.
    QTest::newRow("DireZodi") << "DireZodi" << Entries{
        {"Ring", "Bague"}, {"Support", "Assistance"}, {"About", "À propos"}};
    // The consent page's texts have no French entries: they stay English.
    QTest::newRow("NotificationPrefs") << "NotificationPrefs" << Entries{};
    // The pairing flow's error dialog: its buttons, and the controller's
    // duplicate-device title that the flow compares with.
    QTest::newRow("PairDeviceFlow") << "PairDeviceFlow" << Entries{
        {"Try again", "Réessayer"}, {"Cancel", "Annuler"}, {"OK", "OK"}};
    // Its single entry is the title that PairDeviceFlow's row comment refers to. It is checked in
    // its own context because it lives there in the catalogue.
    QTest::newRow("RingPairController") << "RingPairController" << Entries{
        {"Device already paired", "Appareil déjà jumelé"}};
    // The LED quiz's and the light legends' own buttons and titles.
    QTest::newRow("LedQuizIntro") << "LedQuizIntro" << Entries{{QStringLiteral("Let’s start!"), "Commençons!"}};
    QTest::newRow("LedQuizQuestionPage") << "LedQuizQuestionPage" << Entries{
        {"Select an option to continue", QStringLiteral("Sélectionnez une option pour continuer")}, {"Next", "Suivant"}};
    QTest::newRow("LedQuizResultPage") << "LedQuizResultPage" << Entries{
        {"Got it", "Compris"}, {"Start again", "Recommencer"}};
    QTest::newRow("SymbolsLegend") << "SymbolsLegend" << Entries{
        {"Symbols legend", QStringLiteral("Légende des symboles")}, {"Next", "Suivant"}};
    QTest::newRow("ZiveZarududEdidezIziv") << "ZiveZarududEdidezIziv" << Entries{
        {"Device patterns legend", QStringLiteral("Légende des signaux de l'appareil")}, {"or", "ou"}, {"Close", "Fermer"}};
}

void TestFrenchCatalogue::contextsHoldExactlyTheirEntries()
{
    QFETCH(QString, context);
    QFETCH(Entries, expected);
    // value() yields an empty map for an unknown context. A missing context then fails on its
    // first expected entry instead of crashing, and an empty expected row passes only when the
    // context has no translations.
    const Entries actual = m_catalogue.value(context);
    // Checks every expected source. A source the catalogue lacks reads as an empty QString, so the
    // message shows an empty translation. QVERIFY2 returns on the first failure, so one mismatch
    // per row is reported.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: \"%2\" -> \"%3\"").arg(context, it.key(), actual.value(it.key()))));
    // Runs the reverse check: any source the catalogue holds beyond the expected list fails, and
    // the message names that source.
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        QVERIFY2(expected.contains(it.key()), qPrintable(QStringLiteral("%1: extra entry \"%2\"").arg(context, it.key())));
}

// The main function uses a QCoreApplication, since the test only runs a process and parses XML.
QTEST_GUILESS_MAIN(TestFrenchCatalogue)
#include "tst_frenchcatalogue.moc"
