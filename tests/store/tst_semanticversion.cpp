/*
 * Qt data-driven tests set out how vaxon::SemanticVersion parses version text, compares values and
 * works inside QVariant. They also cover the free helpers that normalize, strictly parse, compare
 * and reshape version strings, plus a few small text utilities. Each _data slot declares typed
 * columns and adds named rows. QTest then runs the matching slot once per row, where QFETCH reads
 * a column and QTEST compares a value with the column of the same name. The expected values act as
 * the specification: numeric major.minor.revision with an optional dash suffix parses, and a
 * malformed part reads as zero.
 */
#include "address.h"
#include "semanticversion.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

#include <QTest>
#include <QVariant>

using vaxon::SemanticVersion;

// QTest runs the private slots in declaration order. A slot ending in _data supplies the rows for
// the slot of the same name without that ending.
class TestSemanticVersion : public QObject
{
    Q_OBJECT

private slots:
    void parsesFields_data();
    void parsesFields();
    void parsingEmptyTextResets();
    void comparison_data();
    void comparison();
    void variantsCompareThroughOperators();
    void normalize_data();
    void normalize();
    void parseSemanticVersionText_data();
    void parseSemanticVersionText();
    void compareVersionTexts_data();
    void compareVersionTexts();
    void versionAtLeast_data();
    void versionAtLeast();
    void dotlessVersion_data();
    void dotlessVersion();
    void majorMinor_data();
    void majorMinor();
    void smallTextHelpers();
};

// The constructor needs exactly three dot-separated parts, so two or four parts give 0.0.0. A
// single non-numeric part zeroes only its own field: x.2.3 gives 0, 2, 3.
void TestSemanticVersion::parsesFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QByteArray>("suffix");

    QTest::newRow("plain") << QByteArray("1.2.3") << 1 << 2 << 3 << QByteArray();
    QTest::newRow("two parts") << QByteArray("1.2") << 0 << 0 << 0 << QByteArray();
    QTest::newRow("four parts") << QByteArray("1.2.3.4") << 0 << 0 << 0 << QByteArray();
    QTest::newRow("one bad part") << QByteArray("x.2.3") << 0 << 2 << 3 << QByteArray();
    QTest::newRow("bad revision") << QByteArray("1.2.x") << 1 << 2 << 0 << QByteArray();
    QTest::newRow("suffix") << QByteArray("6.1.0-rc1") << 6 << 1 << 0 << QByteArray("rc1");
    // Only the text between the first and second dash becomes the suffix, so 1.2.3-rc-4 yields rc
    // and the -4 is dropped.
    QTest::newRow("second dash drops the rest") << QByteArray("1.2.3-rc-4") << 1 << 2 << 3 << QByteArray("rc");
    // A dotted pre-release suffix must not turn a real version into 0.0.0.
    QTest::newRow("dotted suffix") << QByteArray("6.1.0-beta.2") << 6 << 1 << 0 << QByteArray("beta.2");
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << QByteArray();
    QTest::newRow("garbage") << QByteArray("abc") << 0 << 0 << 0 << QByteArray();
}

// rawText must keep the input bytes unchanged even when parsing fails, as with the garbage row
// abc.
void TestSemanticVersion::parsesFields()
{
    QFETCH(QByteArray, text);
    const SemanticVersion version(text);
    QTEST(version.major, "major");
    QTEST(version.minor, "minor");
    QTEST(version.revision, "revision");
    QTEST(version.suffix, "suffix");
    QCOMPARE(version.rawText, text);
}

// Calling parse() on an already filled value must clear every field, so the reused object compares
// equal to a default-constructed one.
void TestSemanticVersion::parsingEmptyTextResets()
{
    SemanticVersion version("1.2.3-beta");
    version.parse(QByteArray());
    QCOMPARE(version.major, 0);
    QCOMPARE(version.minor, 0);
    QCOMPARE(version.revision, 0);
    QVERIFY(version.suffix.isEmpty());
    QVERIFY(version.rawText.isEmpty());
    QVERIFY(version == SemanticVersion());
}

// When equal, aBeforeB and bBeforeA are all false, the two versions are different but neither
// orders before the other.
void TestSemanticVersion::comparison_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("aBeforeB");
    QTest::addColumn<bool>("bBeforeA");

    QTest::newRow("same") << QByteArray("1.2.3") << QByteArray("1.2.3") << true << false << false;
    QTest::newRow("revision orders") << QByteArray("1.2.3") << QByteArray("1.2.4") << false << true << false;
    // Parts compare as integers, so 10 beats 9 and 1.10.0 sorts after 1.9.0, even though the text
    // 1.1 sorts before 1.9.
    QTest::newRow("numbers, not text") << QByteArray("1.10.0") << QByteArray("1.9.0") << false << false << true;
    QTest::newRow("negative major") << QByteArray("-1.0.0") << QByteArray("0.0.1") << false << true << false;
    // The leading zero is read away, so 01 and 1 give the same fields and the two values are equal
    // despite different raw text.
    QTest::newRow("leading zero") << QByteArray("01.2.3") << QByteArray("1.2.3") << true << false << false;
    // Two 0.0.0 values are told apart and ordered by their whole text.
    QTest::newRow("zero with suffixes") << QByteArray("0.0.0-alpha") << QByteArray("0.0.0-beta") << false << true
                                        << false;
    // Unparsable text has fields 0.0.0, so it sorts before any real version. Between two such
    // values the raw bytes decide: abc comes before abd.
    QTest::newRow("unparsable before 0.0.1") << QByteArray("abc") << QByteArray("0.0.1") << false << true << false;
    QTest::newRow("unparsable by bytes") << QByteArray("abc") << QByteArray("abd") << false << true << false;
    QTest::newRow("same unparsable") << QByteArray("abc") << QByteArray("abc") << true << false << false;
    // Empty text also has fields 0.0.0, and its empty raw text sorts before the bytes of 0.0.0.
    QTest::newRow("empty before 0.0.0") << QByteArray() << QByteArray("0.0.0") << false << true << false;
    // The suffix never makes a release newer, but versions that differ in
    // their suffix are different versions.
    QTest::newRow("suffixes do not order") << QByteArray("1.0.0-alpha") << QByteArray("1.0.0-beta") << false
                                           << false << false;
    // Adding a suffix makes a value unequal to the plain release without ordering it either way.
    QTest::newRow("pre-release vs release") << QByteArray("1.2.3-beta") << QByteArray("1.2.3") << false << false
                                            << false;
    QTest::newRow("after the second dash") << QByteArray("1.2.3-rc-4") << QByteArray("1.2.3-rc-5") << false
                                           << false << false;
    QTest::newRow("dotted suffixes") << QByteArray("6.1.0-beta.2") << QByteArray("6.1.0-beta.3") << false << false
                                     << false;
    QTest::newRow("same suffix") << QByteArray("6.1.0-rc1") << QByteArray("6.1.0-rc1") << true << false << false;
}

// Both operators are checked in both directions. This catches an == that is not symmetric and a <
// that holds both ways.
void TestSemanticVersion::comparison()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    const SemanticVersion left(a);
    const SemanticVersion right(b);
    QTEST(left == right, "equal");
    QTEST(right == left, "equal");
    QTEST(left < right, "aBeforeB");
    QTEST(right < left, "bBeforeA");
}

// The type must be registered under its qualified name, so QVariant equality and QVariant::compare
// reach SemanticVersion's own operators. 01.2.3 matching 1.2.3 shows the fields are compared, not
// the raw bytes.
void TestSemanticVersion::variantsCompareThroughOperators()
{
    const QVariant release = QVariant::fromValue(SemanticVersion("1.2.3"));
    QCOMPARE(QMetaType::fromName("vaxon::SemanticVersion"), release.metaType());
    QVERIFY(release == QVariant::fromValue(SemanticVersion("01.2.3")));
    QVERIFY(release != QVariant::fromValue(SemanticVersion("1.2.3-beta")));
    QCOMPARE(QVariant::compare(release, QVariant::fromValue(SemanticVersion("1.3.0"))), QPartialOrdering::Less);
}

// normalizeVersion trims blanks and pads a missing minor or revision with zeros, placing them
// before any suffix. It leaves four-part text alone and turns blank input into an empty string.
void TestSemanticVersion::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("major only") << "6" << "6.0.0";
    QTest::newRow("blanks around") << "  6.1 \t" << "6.1.0";
    QTest::newRow("suffix kept") << "6.1-beta" << "6.1.0-beta";
    QTest::newRow("four parts unchanged") << "6.1.0.7" << "6.1.0.7";
    QTest::newRow("complete") << "6.1.0" << "6.1.0";
    QTest::newRow("blank") << "   " << "";
}

void TestSemanticVersion::normalize()
{
    QFETCH(QString, text);
    QTEST(normalizeVersion(text), "expected");
}

// parseSemanticVersion is stricter than the constructor. It returns no value for empty text, four
// parts, an empty part or a leading letter. On success rawText holds the padded form, for example
// 6.1-beta.2 becomes 6.1.0-beta.2.
void TestSemanticVersion::parseSemanticVersionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("major");
    QTest::addColumn<QByteArray>("suffix");

    QTest::newRow("empty") << "" << false << QByteArray() << 0 << QByteArray();
    QTest::newRow("four parts") << "1.2.3.4" << false << QByteArray() << 0 << QByteArray();
    QTest::newRow("empty part") << "6..1" << false << QByteArray() << 0 << QByteArray();
    QTest::newRow("letter first") << "v6.1.0" << false << QByteArray() << 0 << QByteArray();
    QTest::newRow("major only") << "6" << true << QByteArray("6.0.0") << 6 << QByteArray();
    QTest::newRow("suffix") << "6.1.0-rc1" << true << QByteArray("6.1.0-rc1") << 6 << QByteArray("rc1");
    QTest::newRow("dotted suffix") << "6.1-beta.2" << true << QByteArray("6.1.0-beta.2") << 6 << QByteArray("beta.2");
}

void TestSemanticVersion::parseSemanticVersionText()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    const auto version = parseSemanticVersion(text);
    QCOMPARE(version.has_value(), parses);
    // The raw, major and suffix columns apply only when a value came back.
    if (!parses)
        return;
    QTEST(version->rawText, "raw");
    QTEST(version->major, "major");
    QTEST(version->suffix, "suffix");
}

// compareVersions pads both sides like normalizeVersion, so 6.1 equals 6.1.0, and gives -1, 0 or
// 1. It gives no result when either side is not a version.
void TestSemanticVersion::compareVersionTexts_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected"); // 2: no result

    QTest::newRow("padded equal") << "6.1" << "6.1.0" << 0;
    QTest::newRow("numeric minor") << "6.2" << "6.10" << -1;
    QTest::newRow("newer major") << "7.0.0" << "6.1.0" << 1;
    QTest::newRow("not a version") << "abc" << "1.0.0" << 2;
    QTest::newRow("second not a version") << "1.0.0" << "" << 2;
}

void TestSemanticVersion::compareVersionTexts()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const auto result = compareVersions(a, b);
    // value_or(2) maps the empty result onto the column value 2, so one int column covers both
    // outcomes.
    QCOMPARE(result.value_or(2), expected);
}

void TestSemanticVersion::versionAtLeast_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");

    QTest::newRow("newer major") << "7.0.0" << "6.1.0" << true;
    QTest::newRow("older minor") << "6.0.9" << "6.1.0" << false;
    QTest::newRow("same") << "6.1.0" << "6.1.0" << true;
    QTest::newRow("access floor met") << "2.0.0" << "2.0.0" << true;
    QTest::newRow("access floor missed") << "1.9.9" << "2.0.0" << false;
    // The suffix is ignored here, so 6.1.0-rc1 counts as at least 6.1.0.
    QTest::newRow("suffix does not lower a release") << "6.1.0-rc1" << "6.1.0" << true;
    // Text that is not a version only passes when it is identical, compared case-sensitively. Two
    // empty strings do not pass.
    QTest::newRow("both empty") << "" << "" << false;
    QTest::newRow("identical words") << "beta" << "beta" << true;
    QTest::newRow("words differ in case") << "beta" << "Beta" << false;
    QTest::newRow("dotless fallback") << "6.1.0.4" << "6.1.0" << true;
    QTest::newRow("dotless fallback lower") << "0.0.1.0" << "6.1.0" << false;
    // 610 parses as major 610, that is 610.0.0, which is above 6.1.0.
    QTest::newRow("bare number is a major") << "610" << "6.1.0" << true;
}

void TestSemanticVersion::versionAtLeast()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(isVersionAtLeast(a, b), "expected");
}

// parseDotlessVersion drops the dots and reads the digits as one integer, so 1.10 gives 110. Empty
// text or a letter gives no value.
void TestSemanticVersion::dotlessVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: no result
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letter") << "6.a" << -1;
    QTest::newRow("three parts") << "6.1.0" << 610;
    QTest::newRow("two digits") << "1.10" << 110;
}

void TestSemanticVersion::dotlessVersion()
{
    QFETCH(QString, text);
    QTEST(parseDotlessVersion(text).value_or(-1), "expected");
}

// toMajorMinorVersion keeps the first two dot parts, which drops the revision and the suffix
// attached to it. Text with a single part stays as it is, and 6. keeps its trailing dot.
void TestSemanticVersion::majorMinor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with suffix") << "6.1.0-beta" << "6.1";
    QTest::newRow("single part") << "7" << "7";
    QTest::newRow("trailing dot") << "6." << "6.";
    // Filled in one pass: a placeholder inside a part is not expanded again.
    QTest::newRow("placeholder text") << "%2.x.0" << "%2.x";
}

void TestSemanticVersion::majorMinor()
{
    QFETCH(QString, text);
    QTEST(toMajorMinorVersion(text), "expected");
}

// Formatting with fmt wraps the raw text in SemanticVersion(...). advertisementDisplayName removes
// the Vaxon- prefix and returns UTF-8, and falls back to the device address when nothing is left
// after the prefix.
void TestSemanticVersion::smallTextHelpers()
{
    QCOMPARE(fmt::format("{}", SemanticVersion("6.1.0-rc1")), std::string("SemanticVersion(6.1.0-rc1)"));
    QCOMPARE(QByteArray(boolToString(true)), QByteArray("true"));
    QCOMPARE(QByteArray(boolToString(false)), QByteArray("false"));
    QCOMPARE(nonEmptyOr(QString(), QStringLiteral("b")), QStringLiteral("b"));
    QCOMPARE(nonEmptyOr(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    // The device info has an empty name and a class of 0, so only its address can show up in the
    // fallback.
    const QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("11:22:33:44:55:66")), QString(), 0);
    QCOMPARE(advertisementDisplayName(vaxon::Address(QStringLiteral("Vaxon-R\u00e9gis"), info)),
             std::string("R\xc3\xa9gis"));
    QCOMPARE(advertisementDisplayName(vaxon::Address(QStringLiteral("Vaxon-"), info)), std::string("11:22:33:44:55:66"));
    // trimmedUtf8 decodes the UTF-8 bytes and strips surrounding spaces and the newline.
    QCOMPARE(trimmedUtf8("  R\xc3\xa9gis \n"), QString::fromUtf8("R\xc3\xa9gis"));
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication. The .moc include is required because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSemanticVersion)
#include "tst_semanticversion.moc"
