/*
 * Tests the Error exception type: its category names, its what() text, its default fields, the
 * source place it records, copying, equality and ordering, and being thrown and caught as
 * std::system_error. Each Error records the file, line and function where it is constructed, plus
 * its UTC construction time and any active trace scopes; equality and ordering include that time.
 * The default logger is swapped for a null sink once. The throw-record test installs a capturing
 * logger for a while and then puts back whatever was there before. The last tests cover passing
 * Error through QVariant and queued signals, and the JSON conversion of QDateTime.
 */
#include "error.h"
#include "logcapture.h"
#include "tracecontext.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

// Sends errors through a queued connection, as controllers do towards pages.
class ErrorEmitter : public QObject
{
    Q_OBJECT

signals:
    // The queued connections in travelsThroughQueuedSignals need Error and QList<Error> known to
    // the meta-type system.
    void failed(const Error &error);
    void failedMany(const QList<Error> &errors);
};

class TestError : public QObject
{
    Q_OBJECT

private:
    // Two errors with equal code, text and detail, made in the same or in
    // different milliseconds.
    static std::pair<Error, Error> makePair(bool sameMillisecond)
    {
        // Whether two errors fall in the same millisecond depends on the clock, so the pair is
        // retried up to 1000 times. qFatal ends the run if no pair ever fits.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            Error first(VaxonError::GeneralError, QStringLiteral("t"), QStringLiteral("d"));
            if (!sameMillisecond)
                QThread::msleep(2);
            Error second(VaxonError::GeneralError, QStringLiteral("t"), QStringLiteral("d"));
            // Keeps the pair only when "times equal" matches what was asked for.
            if ((first.atTime() == second.atTime()) == sameMillisecond)
                return {first, second};
        }
        qFatal("could not make two errors with the wanted times");
    }

private slots:
    void initTestCase()
    {
        // Keep the exception log lines of the throw tests out of the test output.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>(
            "quiet", std::make_shared<spdlog::sinks::null_sink_mt>()));
    }

    void categoryMessages_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        const char *names[] = {"NoError", "NoRingFound", "BluetoothNotEnabled",
                               "BluetoothConnectionError", "RingConnectionTimeout", "NetworkError",
                               "ProtocolError", "EncryptionError", "GeneralError",
                               "PatternSelectionTimeout", "PatternMismatch",
                               "FingerprintScanFailed", "RingNotFound", "PairingError",
                               "NoNewFirmware", "FirmwareNotFound", "ActionRefused", "StaleBond",
                               "StorageError"};
        // Rows 0 to 18 use the 19 names above; -1, 19 and int max fall outside and map to
        // "<unknown>".
        for (int i = 0; i < 19; ++i)
            QTest::addRow("%d", i) << i << QString::fromLatin1(names[i]);
        QTest::newRow("-1") << -1 << QStringLiteral("<unknown>");
        QTest::newRow("19") << 19 << QStringLiteral("<unknown>");
        QTest::newRow("int max") << std::numeric_limits<int>::max() << QStringLiteral("<unknown>");
    }

    void categoryMessages()
    {
        QFETCH(int, value);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(vaxonErrorCategory().message(value)), message);
        QCOMPARE(QString::fromLatin1(vaxonErrorCategory().name()), QStringLiteral("VaxonError"));
        // The key texts match the enum keys the meta-object system knows.
        if (value >= 0 && value <= 17) {
            const QMetaEnum metaEnum = QMetaEnum::fromType<VaxonError>();
            QCOMPARE(QString::fromLatin1(metaEnum.valueToKey(value)), message);
        }
    }

    void whatText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::newRow("with text") << int(VaxonError::GeneralError)
                                   << QStringLiteral("Device no longer accessible")
                                   << QStringLiteral("Device no longer accessible: GeneralError");
        QTest::newRow("empty text") << int(VaxonError::StaleBond) << QString()
                                    << QStringLiteral("StaleBond");
        QTest::newRow("non-ASCII text") << int(VaxonError::NetworkError)
                                        << QStringLiteral("Zeitüberschreitung")
                                        << QStringLiteral("Zeitüberschreitung: NetworkError");
    }

    void whatText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, what);
        // The int from the data column is cast back to the enum.
        const Error error(VaxonError(code), text, QStringLiteral("detail"));
        QCOMPARE(QString::fromUtf8(error.what()), what);
        QCOMPARE(error.text(), text);
        QCOMPARE(error.detail(), QStringLiteral("detail"));
        QCOMPARE(int(error.errorCode()), code);
        QCOMPARE(error.code().value(), code);
    }

    void defaultError()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Error error;
        QCOMPARE(error.errorCode(), VaxonError::NoError);
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("NoError"));
        QVERIFY(error.text().isEmpty());
        QVERIFY(error.detail().isEmpty());
        QVERIFY(error.trace().isEmpty());
        QCOMPARE(error.lineNumber(), 0u);
        // The filename and function name are non-null empty strings, not null pointers.
        QVERIFY(error.location().filename && !*error.location().filename);
        QVERIFY(error.location().funcname && !*error.location().funcname);
        QCOMPARE(error.atTime().timeSpec(), Qt::UTC);
        QVERIFY(error.atTime() >= before);
        // With empty text and location, the format still prints its separators: "detail=", "at
        // :0:" and then the time.
        QCOMPARE(error.toString(),
                 QStringLiteral("Error(NoError, detail=, at :0: on %1)")
                     .arg(error.atTime().toString(Qt::TextDate)));
    }

    void locationAndFormat()
    {
        // __LINE__ + 1 is the line of the Error constructed just below. The Error records where it
        // is constructed, and this line number proves it.
        const int line = __LINE__ + 1;
        const Error error(VaxonError::PairingError, QStringLiteral("Pairing refused"), QStringLiteral("bond lost"));
        QVERIFY(error.fileName().endsWith(QStringLiteral("tst_error.cpp")));
        QCOMPARE(error.lineNumber(), uint(line));
        QVERIFY2(error.functionName().contains(QStringLiteral("locationAndFormat")),
                 qPrintable(error.functionName()));
        const QString expected = QStringLiteral("Error(Pairing refused: PairingError, detail=bond lost, at %1:%2:%3 on %4)")
                                     .arg(error.fileName())
                                     .arg(line)
                                     .arg(error.functionName(), error.atTime().toString(Qt::TextDate));
        QCOMPARE(error.toString(), expected);
        // Formatting through fmt gives the same text as toString().
        QCOMPARE(QString::fromStdString(fmt::format("{}", error)), expected);
    }

    void copyKeepsEveryField()
    {
        const TraceScope scope(TraceEntry{"dir/file.cpp", 7, "void f()"});
        const Error original(VaxonError::ProtocolError, QStringLiteral("bad frame"), QStringLiteral("len"));
        const Error copy(original);
        Error assigned;
        assigned = original;
        // The static_cast gives both pointers the same type so the braced list can be deduced.
        for (const Error *e : {&copy, static_cast<const Error *>(&assigned)}) {
            QCOMPARE(QString::fromUtf8(e->what()), QStringLiteral("bad frame: ProtocolError"));
            QCOMPARE(e->trace(), QByteArray("void f():7 @ file.cpp\n"));
            QCOMPARE(e->lineNumber(), original.lineNumber());
            QCOMPARE(e->fileName(), original.fileName());
            QCOMPARE(e->atTime(), original.atTime());
            QVERIFY(*e == original);
        }
    }

    void equalityAndOrderingByTime()
    {
        const auto [sameA, sameB] = makePair(true);
        // Errors with the same code, text and detail made in the same millisecond are equal, and
        // neither is less than the other.
        QVERIFY(sameA == sameB);
        QVERIFY(!(sameA < sameB));
        QVERIFY(!(sameB < sameA));

        const auto [earlier, later] = makePair(false);
        QVERIFY(!(earlier == later));
        // Differing only in time, the earlier error is less than the later one.
        QVERIFY(earlier < later);
        QVERIFY(!(later < earlier));
    }

    void orderingByFields_data()
    {
        QTest::addColumn<int>("codeA");
        QTest::addColumn<QString>("textA");
        QTest::addColumn<QString>("detailA");
        QTest::addColumn<int>("codeB");
        QTest::addColumn<QString>("textB");
        QTest::addColumn<QString>("detailB");
        // A is less than B in each row; the first field that differs decides.
        QTest::newRow("code") << 3 << "z" << "z" << 4 << "a" << "a";
        // Code-unit order puts 'B' (0x42) before 'a' (0x61), so text "B" sorts first even though
        // its detail "z" is larger.
        QTest::newRow("text") << 4 << "B" << "z" << 4 << "a" << "a";
        QTest::newRow("detail") << 4 << "a" << "a" << 4 << "a" << "b";
    }

    void orderingByFields()
    {
        QFETCH(int, codeA);
        QFETCH(QString, textA);
        QFETCH(QString, detailA);
        QFETCH(int, codeB);
        QFETCH(QString, textB);
        QFETCH(QString, detailB);
        const Error a(VaxonError(codeA), textA, detailA);
        const Error b(VaxonError(codeB), textB, detailB);
        QVERIFY(a < b);
        QVERIFY(!(b < a));
        QVERIFY(!(a == b));
        // Lists compare element by element through the same operators.
        QVERIFY(QList<Error>{a} < QList<Error>{b});
        QVERIFY(QList<Error>{a} != QList<Error>{b});
    }

    void thrownErrorCaughtAsSystemError()
    {
        // The {} gives an empty detail.
        const Error error(VaxonError::ActionRefused, QStringLiteral("Refused"), {});
        try {
            error.throwAsException();
        } catch (const std::system_error &caught) {
            QCOMPARE(QString::fromLatin1(caught.code().category().name()), QStringLiteral("VaxonError"));
            QCOMPARE(caught.code().value(), int(VaxonError::ActionRefused));
            QCOMPARE(QString::fromUtf8(caught.what()), QStringLiteral("Refused: ActionRefused"));
            // What is thrown is the Error itself, so a std::system_error handler can cast back to
            // it, and the result equals the original.
            const auto *asError = dynamic_cast<const Error *>(&caught);
            QVERIFY(asError);
            QVERIFY(*asError == error);
            return;
        }
        QFAIL("nothing was thrown");
    }

    void throwRecordNamesWhereTheErrorWasMade()
    {
        auto capture = std::make_shared<LogCapture>();
        const auto previous = spdlog::default_logger();
        // The capturing logger replaces the quiet one and is put back before any check, so a
        // failed QVERIFY cannot leave it installed.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", capture));
        // Throwing from inside a lambda puts the throw site in a different function from the
        // construction site.
        const auto throwIt = [](const Error &error) { error.throwAsException(); };
        const int line = __LINE__ + 1;
        const Error error(VaxonError::PairingError, QStringLiteral("Pairing refused"), {});
        bool caught = false;
        try {
            throwIt(error);
        } catch (const Error &thrown) {
            caught = thrown == error;
        }
        spdlog::set_default_logger(previous);
        QVERIFY(caught);
        const auto lines = capture->lines();
        QVERIFY(lines.size() >= 3);
        // Expects at least three lines: the throw header, a "Stack frame:" line, and at least one
        // more.
        QCOMPARE(lines[0].text, std::string("Throwing exception: Pairing refused: PairingError"));
        QCOMPARE(lines[1].text, std::string("Stack frame:"));
        // Every line of the record carries the place where the error was made,
        // not where it was thrown.
        for (const auto &record : lines) {
            QCOMPARE(record.level, spdlog::level::critical);
            QCOMPARE(record.line, line);
            QVERIFY(record.file.ends_with("tst_error.cpp"));
            QVERIFY2(record.function.find("throwRecordNamesWhereTheErrorWasMade") != std::string::npos,
                     record.function.c_str());
        }
    }

    void errorMadeInsideScopesCarriesTrace()
    {
        QByteArray trace;
        {
            // The scope adds one entry for the enclosing function. The trace is copied out before
            // the scope ends and is checked afterwards.
            VAXON_TRACE_SCOPE();
            const Error error(VaxonError::GeneralError, {}, {});
            trace = error.trace();
        }
        QVERIFY(trace.startsWith("void TestError::errorMadeInsideScopesCarriesTrace():"));
        QVERIFY(trace.endsWith(" @ tst_error.cpp\n"));
        // Exactly one newline means exactly one frame: this test's own scope.
        QCOMPARE(trace.count('\n'), 1);
    }

    void variantRoundTrip()
    {
        const Error error(VaxonError::NetworkError, QStringLiteral("offline"), {});
        const QVariant variant = QVariant::fromValue(error);
        QCOMPARE(variant.value<Error>(), error);
        // Error is a gadget, so its meta type has a static meta-object of its own.
        QCOMPARE(variant.metaType().metaObject(), &Error::staticMetaObject);
        // The properties the pages read through the meta-object.
        const QMetaObject &meta = Error::staticMetaObject;
        const QMetaProperty errorCode = meta.property(meta.indexOfProperty("errorCode"));
        QVERIFY(errorCode.isValid());
        QVERIFY(!errorCode.isWritable());
        // readOnGadget reads the property straight from the Error value, the same way pages read
        // it through the meta-object.
        QCOMPARE(errorCode.readOnGadget(&error).value<VaxonError>(), VaxonError::NetworkError);
    }

    void travelsThroughQueuedSignals()
    {
        ErrorEmitter emitter;
        QObject receiver;
        std::optional<Error> received;
        QList<Error> receivedList;
        connect(&emitter, &ErrorEmitter::failed, &receiver, [&](const Error &e) { received = e; },
                Qt::QueuedConnection);
        connect(&emitter, &ErrorEmitter::failedMany, &receiver,
                [&](const QList<Error> &errors) { receivedList = errors; }, Qt::QueuedConnection);
        const Error error(VaxonError::RingNotFound, QStringLiteral("gone"), {});
        emit emitter.failed(error);
        emit emitter.failedMany({error, Error()});
        // A queued call is only delivered once the event loop runs, so nothing has arrived yet.
        // QTRY_* then spins the loop until it does.
        QVERIFY(!received);
        QTRY_VERIFY(received.has_value());
        QCOMPARE(*received, error);
        // The trace survives the copy made for queued delivery.
        QCOMPARE(received->trace(), error.trace());
        QTRY_COMPARE(receivedList.size(), 2);
        QCOMPARE(receivedList.first(), error);
        QVERIFY(QMetaType::fromName("Error").isValid());
    }

    void dateTimeJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("iso with ms")
            << QByteArray(R"("2024-02-29T13:45:10.123Z")")
            << QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 123), Qt::UTC);
        // Both a string that is not a date and JSON null give an invalid QDateTime instead of
        // throwing.
        QTest::newRow("not a date") << QByteArray(R"("yesterday")") << QDateTime();
        QTest::newRow("null") << QByteArray("null") << QDateTime();
    }

    void dateTimeJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QDateTime, expected);
        const QDateTime read = nlohmann::json::parse(json.toStdString()).get<QDateTime>();
        QCOMPARE(read.isValid(), expected.isValid());
        // Only validity is compared for invalid times; the value itself is compared only when one
        // is expected.
        if (expected.isValid())
            QCOMPARE(read, expected);
    }

    void dateTimeJsonRejectsNonString()
    {
        // A number is not a string, and unlike null it throws invalid_argument.
        const nlohmann::json number = 42;
        try {
            (void)number.get<QDateTime>();
            QFAIL("no exception");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Argument is not string"));
        }
    }

    void dateTimeJsonWritesIsoWithMilliseconds()
    {
        const QDateTime time(QDate(2023, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
        const nlohmann::json json = time;
        // Writes ISO format with three-digit milliseconds and a Z suffix, so 6 ms becomes ".006".
        // Reading it back gives an equal time.
        QCOMPARE(QString::fromStdString(json.get<std::string>()), QStringLiteral("2023-01-02T03:04:05.006Z"));
        QCOMPARE(json.get<QDateTime>(), time);
    }
};

// A core application without a GUI still supplies the event loop that the queued-signal test
// needs.
QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
