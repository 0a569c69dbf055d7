// The version texts built from a device's component list, and the look-ups in
// a bundle manifest that the deferred update check and the bundle update
// share.

#include "webservice/componentversions.h"
#include "webservice/releasemanifest.h"

#include <QtTest>

#include <nlohmann/json.hpp>

namespace {

// A component list written as "<group>[<item>=<version>,...] ...": a group
// without brackets has no item list, an item without version ("2=") has none,
// a version has two or three numbers.
deviceInfo_ResponseData componentList(const QString &spec)
{
    // The zero initialiser leaves every has_ flag false and every count at 0, so an empty spec
    // returns a response with no component list at all, as the "no component list" row expects.
    deviceInfo_ResponseData info = deviceInfo_ResponseData_init_zero;
    if (spec.isEmpty())
        return info;
    info.has_componentVersions = true;
    // Groups are split on blanks with empty pieces skipped, so "6  3[...]" still gives two groups;
    // each group takes the next entry slot and raises entry_count.
    for (const QString &groupText : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        deviceInfo_ComponentEntry &group = info.componentVersions.entry[info.componentVersions.entry_count++];
        // With no '[' indexOf gives -1 and left(-1) returns the whole text, so "6" becomes id 6
        // with has_items left false; "3[1=2.1.5]" gives left(1), id 3.
        const int open = groupText.indexOf(QLatin1Char('['));
        group.componentId = groupText.left(open).toUInt();
        if (open < 0)
            continue;
        group.has_items = true;
        // mid(open + 1) drops the '[' and chopped(1) drops the last character, taken to be ']':
        // "3[1=2.1.5]" yields "1=2.1.5", while "8[]" yields "", so the group has items switched on
        // but zero entries.
        const QString items = groupText.mid(open + 1).chopped(1);
        for (const QString &itemText : items.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            deviceInfo_ComponentItem &item = group.items.item[group.items.item_count++];
            // "1=" splits into "1" and "", so the item keeps its id but has_version stays false.
            const QStringList parts = itemText.split(QLatin1Char('='));
            item.itemId = parts.at(0).toUInt();
            if (parts.at(1).isEmpty())
                continue;
            // "2.1.5" fills major 2, minor 1 and patch 5 with has_patch set; "1.4" leaves
            // has_patch false, which is what decides between the FIDO and PIV texts in the rows
            // below.
            const QStringList numbers = parts.at(1).split(QLatin1Char('.'));
            item.has_version = true;
            item.version.major = numbers.at(0).toUInt();
            item.version.minor = numbers.at(1).toUInt();
            if (numbers.size() > 2) {
                item.version.has_patch = true;
                item.version.patch = numbers.at(2).toUInt();
            }
        }
    }
    return info;
}

// QMap iterates in key order, so pairs come out sorted by their key text ("3:1" before "3:2",
// "4:1" before "9:1"), and an empty map gives "".
QString labelsText(const QMap<QString, QString> &labels)
{
    QStringList pairs;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    return pairs.join(QLatin1Char(' '));
}

} // namespace

class TestComponentVersions : public QObject
{
    Q_OBJECT

private slots:
    void formatComponentVersions_data();
    void formatComponentVersions();
    void manifestLookups_data();
    void manifestLookups();
};

void TestComponentVersions::formatComponentVersions_data()
{
    QTest::addColumn<QString>("components");
    QTest::addColumn<QString>("fidoIn");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QString>("fido");
    QTest::addColumn<QString>("piv");

    // In these rows a group-3 item with three numbers fills the FIDO text and a group-7 item with
    // two numbers fills the PIV text; every item with a version gets a "<group>:<item>" label.
    QTest::newRow("version with patch") << "3[1=2.1.5]" << "" << "3:1=2.1.5" << "2.1.5" << "";
    QTest::newRow("version without patch") << "7[2=1.4]" << "" << "7:2=1.4" << "" << "1.4";
    QTest::newRow("second group-3 item keeps the first text")
        << "3[1=2.1.5,2=2.2]" << "" << "3:1=2.1.5 3:2=2.2" << "2.1.5" << "";
    // Group 4 is labelled but feeds neither text, while group 9's two-number version ends up as
    // the PIV text.
    QTest::newRow("group 4 labelled, neither applet") << "4[1=3.0.1] 9[1=5.0]" << "" << "4:1=3.0.1 9:1=5.0" << ""
                                                      << "5.0";
    // A FIDO text that is already non-empty on entry survives even though group 5 carries a
    // three-number version.
    QTest::newRow("passed-in FIDO text kept") << "5[1=2.9.4]" << "2.0" << "5:1=2.9.4" << "2.0" << "";
    // Group 6 has no bracket and group 8 has empty brackets, so neither adds a label; item "1="
    // has no version and is left out, and only "3:2=2.8" remains.
    QTest::newRow("items without version, groups without items")
        << "6 3[1=,2=2.8] 8[]" << "" << "3:2=2.8" << "2.8" << "";
    // Both groups write the key "6:1", so the map keeps the later "2.4", yet the FIDO text stays
    // "2.1", the first one set.
    QTest::newRow("later group replaces the label, not the applet text")
        << "6[1=2.1] 6[1=2.4]" << "" << "6:1=2.4" << "2.1" << "";
    // 4294967295 is the largest 32-bit unsigned value; toUInt parses it exactly, and the label
    // prints ids and numbers in decimal.
    QTest::newRow("decimal ids and numbers") << "300[70000=4294967295.0.10]" << ""
                                             << "300:70000=4294967295.0.10" << "" << "";
    QTest::newRow("no component list") << "" << "" << "" << "" << "";
}

void TestComponentVersions::formatComponentVersions()
{
    QFETCH(QString, components);
    QFETCH(QString, fidoIn);
    QFETCH(QString, labels);
    QFETCH(QString, fido);
    QFETCH(QString, piv);

    QMap<QString, QString> labelsOut;
    // formatComponentVersions updates the FIDO text through a reference, so it starts from the
    // row's input value rather than empty.
    QString fidoOut = fidoIn;
    QString pivOut;
    ::formatComponentVersions(componentList(components), labelsOut, fidoOut, pivOut);
    QCOMPARE(labelsText(labelsOut), labels);
    QCOMPARE(fidoOut, fido);
    QCOMPARE(pivOut, piv);
}

void TestComponentVersions::manifestLookups_data()
{
    QTest::addColumn<QByteArray>("components"); // the manifest's "components" array
    QTest::addColumn<QString>("bootloader");
    QTest::addColumn<QString>("secureElement");
    QTest::addColumn<QString>("bootloaderName"); // name of the "bootloader" component found, "-" for none

    // The lookups match the component type and entry id exactly; the name column records which
    // bootloader component findComponent returned.
    QTest::newRow("both named")
        << QByteArray(R"([{"type":"bootloader","name":"b","artifacts":[{"id":"binary","version":"2.2.0"}]},
                          {"type":"se","name":"s","artifacts":[{"id":"logic","version":"2.1.5"}]}])")
        << "2.2.0" << "2.1.5" << "b";
    // With two bootloader components, both the version and the name come from the first one in
    // array order.
    QTest::newRow("two bootloader components: the first")
        << QByteArray(R"([{"type":"bootloader","name":"first","artifacts":[{"id":"binary","version":"2.2.0"}]},
                          {"type":"bootloader","name":"second","artifacts":[{"id":"binary","version":"2.3.0"}]}])")
        << "2.2.0" << "" << "first";
    QTest::newRow("two binary entries: the first")
        << QByteArray(R"([{"type":"bootloader","name":"b","artifacts":[{"id":"binary","version":"2.2.0"},
                                                                       {"id":"binary","version":"9.9.9"}]}])")
        << "2.2.0" << "" << "b";
    // Matching is case-sensitive, so "Bootloader" and "Logic" match nothing and findComponent
    // returns null.
    QTest::newRow("letter case differs")
        << QByteArray(R"([{"type":"Bootloader","name":"b","artifacts":[{"id":"binary","version":"2.2.0"}]},
                          {"type":"se","name":"s","artifacts":[{"id":"Logic","version":"2.1.5"}]}])")
        << "" << "" << "-";
    // Blanks are not trimmed, so "bootloader " and "logic " do not match either.
    QTest::newRow("trailing blank")
        << QByteArray(R"([{"type":"bootloader ","name":"b","artifacts":[{"id":"binary","version":"2.2.0"}]},
                          {"type":"se","name":"s","artifacts":[{"id":"logic ","version":"2.1.5"}]}])")
        << "" << "" << "-";
    // The bootloader component is found by its type but has no "binary" entry, so its version is
    // empty; the se component has no artifacts at all.
    QTest::newRow("component without its entry")
        << QByteArray(R"([{"type":"bootloader","name":"b","artifacts":[{"id":"logic","version":"2.2.0"}]},
                          {"type":"se","name":"s"}])")
        << "" << "" << "b";
    // The entry is found, but with no "version" key the version text is empty.
    QTest::newRow("entry without version")
        << QByteArray(R"([{"type":"bootloader","name":"b","artifacts":[{"id":"binary","md5":"00"}]}])") << "" << ""
        << "b";
    // A component with no "type" is never returned, even for a lookup with an empty type.
    QTest::newRow("empty type never matches")
        << QByteArray(R"([{"name":"b","artifacts":[{"id":"binary","version":"2.2.0"}]}])") << "" << "" << "-";
    QTest::newRow("no components") << QByteArray("[]") << "" << "" << "-";
}

void TestComponentVersions::manifestLookups()
{
    QFETCH(QByteArray, components);
    QFETCH(QString, bootloader);
    QFETCH(QString, secureElement);
    QFETCH(QString, bootloaderName);

    // The array is wrapped in an object with a top-level version so the parser sees a whole
    // manifest; nlohmann's parse throws on malformed JSON, which would fail the whole test
    // function.
    const nlohmann::json document{{"version", "6.5.0"}, {"components", nlohmann::json::parse(components.toStdString())}};
    const FirmwareBundleManifest manifest = parseReleaseManifest(document);
    QCOMPARE(bundleBootloaderVersion(manifest), bootloader);
    QCOMPARE(bundleSecureElementVersion(manifest), secureElement);
    const FirmwareBundleComponent *found = manifest.findComponent(QStringLiteral("bootloader"));
    // The "-" placeholder lets a single QString column cover both the found and the null case.
    QCOMPARE(found ? found->name : QStringLiteral("-"), bootloaderName);
    if (found) {
        // The entry found lies inside the manifest's own component.
        const FirmwareBundleArtifact *binary = found->findEntry(QStringLiteral("binary"));
        // findEntry can return null, for instance when the component has no "binary" entry; the
        // range check proves that the pointer addresses an element of found->artifacts itself.
        if (binary)
            QVERIFY(binary >= found->artifacts.data() && binary < found->artifacts.data() + found->artifacts.size());
    }
}

QTEST_GUILESS_MAIN(TestComponentVersions)
#include "tst_componentversions.moc"
