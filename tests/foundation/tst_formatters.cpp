/*
 * Checks the fmt formatters for Qt and project types by formatting values and comparing the text
 * against fixed expectations. Each slot builds a list of Case entries whose lambdas call
 * fmt::format only when check runs them, in list order; a mismatch reports the case name, the
 * actual text and the expected text. String-like types must honour width, fill and precision.
 * QVariant and container formatters accept a spec but ignore it. Optionals forward the spec only
 * when engaged. Qt enums and object pointers must reject any spec, and device info must print the
 * same directly and through QVariant.
 */
#include "error.h"
#include "formatters.h"

#include <QBluetoothLocalDevice>
#include <QJsonObject>
#include <QLowEnergyController>
#include <QTest>

#include <functional>

class TestFormatters : public QObject
{
    Q_OBJECT

private:
    // One named expectation; format is a lambda, so the value is built and formatted only inside
    // check.
    struct Case
    {
        const char *name;
        std::function<std::string()> format;
        std::string expected;
    };

    // QVERIFY2 leaves check at the first failing case, so later cases in the same list are not
    // run; the message names the failing case.
    static void check(const std::vector<Case> &cases)
    {
        for (const auto &c : cases) {
            // Both sides are std::string and compare by full length, so embedded NUL bytes count,
            // as the QByteArray raw case needs.
            const std::string actual = c.format();
            QVERIFY2(actual == c.expected,
                     qPrintable(QStringLiteral("%1: got \"%2\", expected \"%3\"")
                                    .arg(QLatin1String(c.name), QString::fromStdString(actual),
                                         QString::fromStdString(c.expected))));
        }
    }

private slots:
    void stringLikeTypesTakeStringSpecs()
    {
        // UTC keeps the value fixed; the expectation comes from the same toString(Qt::TextDate)
        // call, so the formatter must produce exactly that text.
        const QDateTime time(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::UTC);
        // Width, fill and precision act on the text: {:>8} on abc adds five spaces to reach 8, and
        // {:.2} keeps ab. The QByteArray built with length 3 keeps its NUL byte in the output. For
        // {:-^51} the QUuid debug text is 47 characters (QUuid(" is 7, the braced id 38, ") is 2),
        // so 4 dashes are split 2 and 2.
        check({
            {"QString utf8", [] { return fmt::format("{}", QStringLiteral("Grüße")); }, "Grüße"},
            {"QString right 8", [] { return fmt::format("{:>8}", QStringLiteral("abc")); }, "     abc"},
            {"QString precision", [] { return fmt::format("{:.2}", QStringLiteral("abcdef")); }, "ab"},
            {"QByteArray raw", [] { return fmt::format("{}", QByteArray("a\0b", 3)); }, std::string("a\0b", 3)},
            {"QByteArray fill", [] { return fmt::format("{:*<5}", QByteArray("ab")); }, "ab***"},
            {"QBluetoothAddress", [] { return fmt::format("{}", QBluetoothAddress(QStringLiteral("aa:bb:cc:dd:ee:01"))); },
             "AA:BB:CC:DD:EE:01"},
            {"QBluetoothUuid braces",
             [] { return fmt::format("{}", QBluetoothUuid(QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb"))); },
             "{0000180a-0000-1000-8000-00805f9b34fb}"},
            {"QUuid debug text", [] { return fmt::format("{}", QUuid(QStringLiteral("67c8770b-44f1-410a-ab9a-f9b5446f13ee"))); },
             "QUuid(\"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}\")"},
            {"QUuid fill", [] { return fmt::format("{:-^51}", QUuid()); },
             "--QUuid(\"{00000000-0000-0000-0000-000000000000}\")--"},
            {"QUrl debug text", [] { return fmt::format("{}", QUrl(QStringLiteral("https://example.org/a"))); },
             "QUrl(\"https://example.org/a\")"},
            {"QDateTime text date", [time] { return fmt::format("{}", time); },
             time.toString(Qt::TextDate).toStdString()},
        });
    }

    void variantsAndContainers()
    {
        // Keys go in as b then a; QVariantMap orders by key, so the expected text lists a first.
        QVariantMap nested;
        nested.insert(QStringLiteral("b"), QVariantList{1, QStringLiteral("x")});
        nested.insert(QStringLiteral("a"), true);
        // Strings inside a variant print bare, while other scalars keep the QVariant(type, value)
        // form. Entries are joined by commas without spaces. Specs such as {:>20} and {:>60} are
        // accepted and ignored. The JSON document prints indented with a trailing newline.
        check({
            {"variant string is bare", [] { return fmt::format("{}", QVariant(QStringLiteral("text"))); }, "text"},
            {"variant int", [] { return fmt::format("{}", QVariant(5)); }, "QVariant(int, 5)"},
            {"variant bool", [] { return fmt::format("{}", QVariant(true)); }, "QVariant(bool, true)"},
            {"map sorted, nested list", [nested] { return fmt::format("{}", nested); },
             "{a : QVariant(bool, true),b : [QVariant(int, 1),x]}"},
            {"map inside variant", [nested] { return fmt::format("{}", QVariant(nested)); },
             "{a : QVariant(bool, true),b : [QVariant(int, 1),x]}"},
            {"empty map", [] { return fmt::format("{}", QVariantMap()); }, "{}"},
            {"empty hash", [] { return fmt::format("{}", QVariantHash()); }, "{}"},
            {"hash one entry", [] { return fmt::format("{}", QVariantHash{{QStringLiteral("k"), QStringLiteral("v")}}); },
             "{k : v}"},
            {"empty list", [] { return fmt::format("{}", QVariantList()); }, "[]"},
            {"string list", [] { return fmt::format("{}", QStringList{QStringLiteral("a"), QStringLiteral("b")}); },
             "[a,b]"},
            {"string list in variant", [] { return fmt::format("{}", QVariant(QStringList{QStringLiteral("a")})); },
             "[a]"},
            {"spec ignored", [] { return fmt::format("{:>20}", QVariantList{}); }, "[]"},
            {"variant address",
             [] { return fmt::format("{}", QVariant::fromValue(QBluetoothAddress(QStringLiteral("01:02:03:04:05:06")))); },
             "01:02:03:04:05:06"},
            {"variant url", [] { return fmt::format("{}", QVariant(QUrl(QStringLiteral("http://h/")))); },
             "QUrl(\"http://h/\")"},
            {"variant uuid", [] { return fmt::format("{}", QVariant(QUuid(QStringLiteral("67c8770b-44f1-410a-ab9a-f9b5446f13ee")))); },
             "QUuid(\"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}\")"},
            {"variant bluetooth uuid",
             [] { return fmt::format("{}", QVariant::fromValue(QBluetoothUuid(QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb")))); },
             "{0000180a-0000-1000-8000-00805f9b34fb}"},
            {"sql error, spec ignored",
             [] { return fmt::format("{:>60}", QSqlError(QStringLiteral("driver"), QStringLiteral("db"), QSqlError::StatementError, QStringLiteral("19"))); },
             "QSqlError(\"19\", \"driver\", \"db\")"},
            {"json document indented",
             [] { return fmt::format("{}", QJsonDocument(QJsonObject{{QStringLiteral("k"), 1}})); },
             "{\n    \"k\": 1\n}\n"},
        });
    }

    void optionals()
    {
        // An empty optional prints std::nullopt even with a width; an engaged one passes the spec
        // to its value, so {:03} on 7 gives 007 and {:>8} pads ab with six spaces.
        check({
            {"empty", [] { return fmt::format("{}", std::optional<QString>()); }, "std::nullopt"},
            {"empty std::string", [] { return fmt::format("{:>20}", std::optional<std::string>()); }, "std::nullopt"},
            {"engaged padded", [] { return fmt::format("{:>8}", std::optional<QString>(QStringLiteral("ab"))); },
             "      ab"},
            {"engaged std::string", [] { return fmt::format("{}", std::optional<std::string>("s")); }, "s"},
            {"engaged int", [] { return fmt::format("{:03}", std::optional<int>(7)); }, "007"},
            {"engaged enum", [] { return fmt::format("{}", std::optional<VaxonError>(VaxonError::StaleBond)); },
             "VaxonErrorCodes::VaxonError::StaleBond"},
        });
    }

    void qtEnumsAndObjects()
    {
        // Lives on the stack for the whole slot and is captured by reference, which works because
        // every lambda runs inside check before the slot returns.
        QObject named;
        named.setObjectName(QStringLiteral("UnconnectedChannel"));
        check({
            // Qt 6.4 names a scoped enum with its enum type between class and key.
            {"scoped key", [] { return fmt::format("{}", VaxonError::PairingError); }, "VaxonErrorCodes::VaxonError::PairingError"},
            {"Qt enum", [] { return fmt::format("{}", Qt::StrongFocus); }, "Qt::StrongFocus"},
            {"Bluetooth controller state",
             [] { return fmt::format("{}", QLowEnergyController::DiscoveredState); },
             "QLowEnergyController::DiscoveredState"},
            {"host mode", [] { return fmt::format("{}", QBluetoothLocalDevice::HostPoweredOff); },
             "QBluetoothLocalDevice::HostPoweredOff"},
            {"object with name", [&named] { return fmt::format("{}", vaxon::qptr(&named)); },
             QDebug::toString(&named).toStdString()},
            {"null object", [] { return fmt::format("{}", vaxon::qptr(nullptr)); }, "QObject(0x0)"},
        });
        // The expectation above is QDebug's own text, so this separately confirms that the object
        // name is part of it.
        QVERIFY(fmt::format("{}", vaxon::qptr(&named)).find("UnconnectedChannel") != std::string::npos);
        // A value without a key still names the enum and shows the number.
        const std::string unknown = fmt::format("{}", VaxonError(99));
        // Only the number is asserted; on failure the whole text is shown as the message.
        QVERIFY2(unknown.find("99") != std::string::npos, unknown.c_str());
    }

    void enumSpecIsInvalid_data()
    {
        // Each row is a spec that must be rejected: a width, an alignment with nothing after it,
        // and a type letter.
        QTest::addColumn<QString>("format");
        QTest::newRow("width") << QStringLiteral("{:8}");
        QTest::newRow("align") << QStringLiteral("{:>}");
        QTest::newRow("type") << QStringLiteral("{:d}");
    }

    void enumSpecIsInvalid()
    {
        QFETCH(QString, format);
        const std::string pattern = format.toStdString();
        // fmt::runtime skips compile-time checking, so the bad spec reaches the formatter's parse
        // at run time, where it must throw format_error with exactly the text invalid format.
        try {
            (void)fmt::format(fmt::runtime(pattern), VaxonError::GeneralError);
            // Reached only if format returned normally; QFAIL ends the slot here.
            QFAIL("no format error");
        } catch (const fmt::format_error &e) {
            QCOMPARE(std::string(e.what()), std::string("invalid format"));
        }
        // The null object pointer wrapper must reject the same spec in the same way as the enum.
        try {
            (void)fmt::format(fmt::runtime(pattern), vaxon::qptr(nullptr));
            QFAIL("no format error for an object pointer");
        } catch (const fmt::format_error &e) {
            QCOMPARE(std::string(e.what()), std::string("invalid format"));
        }
    }

    void deviceInfo()
    {
        // The trailing 0 is the class of device; the expected text shows only name and address.
        const QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("AA:BB:CC:DD:EE:FF")),
                                        QStringLiteral("Vaxon Ring"), 0);
        QCOMPARE(fmt::format("{}", info), std::string("QBluetoothDeviceInfo(name=Vaxon Ring, address=AA:BB:CC:DD:EE:FF)"));
        // The QVariant path must give the same text as formatting the device info directly.
        QCOMPARE(fmt::format("{}", QVariant::fromValue(info)), fmt::format("{}", info));
    }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
