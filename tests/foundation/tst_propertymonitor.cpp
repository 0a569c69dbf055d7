/*
 * Tests that a property monitor writes one log line for each real change of a watched Qt property,
 * carrying the level and source location given when it was attached. Watched monitors itself on
 * five names, and the tests expect lines only from count, label and mode: silent has no notify
 * signal and "undeclared" is not a property. Each test gets a fresh LogCapture, installed as the
 * default spdlog logger in init, so line counts start from zero. The last test has a separate
 * PropertyMonitorObject watch another object, and checks that its watches stop when it is
 * destroyed and that destroying the watched object first leaves later changes unaffected.
 */
#include "logcapture.h"
#include "propertymonitor.h"

#include <QTest>

#include <spdlog/spdlog.h>

// A watched object with a bindable int, a plain QString with a notify signal,
// a bindable enum and a property without any change notification.
class Watched : public QObject, public PropertyMonitor
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged BINDABLE bindableCount)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged BINDABLE bindableMode)
    Q_PROPERTY(bool silent READ silent WRITE setSilent)

public:
    enum class Mode { Idle, Busy };
    Q_ENUM(Mode)

    explicit Watched(const char *alsoWatch = nullptr)
    {
        setObjectName(QStringLiteral("watched"));
        // The source_loc given here is what each record for count carries; eachChangeLogsOneLine
        // checks its file, line and function.
        attachMonitor<int>(this, "count", spdlog::level::info, spdlog::source_loc{"watched.cpp", 10, "Watched"});
        attachMonitor<QString>(this, "label", spdlog::level::info, spdlog::source_loc{"watched.cpp", 11, "Watched"});
        attachMonitor<Mode>(this, "mode", spdlog::level::warn, spdlog::source_loc{"watched.cpp", 12, "Watched"});
        // Neither this watch nor the next produces any line in the tests: silent emits no signal
        // and "undeclared" is not a declared property.
        attachMonitor<bool>(this, "silent", spdlog::level::info, spdlog::source_loc{"watched.cpp", 13, "Watched"});
        attachMonitor<int>(this, "undeclared", spdlog::level::info, spdlog::source_loc{"watched.cpp", 14, "Watched"});
        if (alsoWatch)
            attachMonitor<int>(this, alsoWatch, spdlog::level::info, spdlog::source_loc{"watched.cpp", 15, "Watched"});
    }

    int count() const { return m_count; }
    // Assigning to the bindable storage emits countChanged only when the value differs, so setting
    // 5 twice reports once.
    void setCount(int count) { m_count = count; }
    QBindable<int> bindableCount() { return &m_count; }

    QString label() const { return m_label; }
    void setLabel(const QString &label)
    {
        // A plain QString member has no bindable storage to drop repeats, so the setter compares
        // before emitting.
        if (label == m_label)
            return;
        m_label = label;
        emit labelChanged();
    }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    QBindable<Mode> bindableMode() { return &m_mode; }

    bool silent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

signals:
    void countChanged();
    void labelChanged();
    void modeChanged();

private:
    // The macro ties the storage to countChanged, so both direct sets and bindings emit it.
    Q_OBJECT_BINDABLE_PROPERTY(Watched, int, m_count, &Watched::countChanged)
    Q_OBJECT_BINDABLE_PROPERTY(Watched, Mode, m_mode, &Watched::modeChanged)
    QString m_label;
    bool m_silent = false;
};

class TestPropertyMonitor : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<LogCapture> m_capture;

    // Expected lines are built from the same rendering the monitor appends, so the tests never
    // hard-code how an object prints.
    std::string objectText(const QObject *object) { return fmt::format("{}", vaxon::qptr(object)); }

private slots:
    void init()
    {
        m_capture = std::make_shared<LogCapture>();
        auto logger = std::make_shared<spdlog::logger>("test", m_capture);
        // Trace lets both the info and the warn records through.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    void eachChangeLogsOneLine()
    {
        Watched watched;
        QVERIFY(m_capture->lines().empty()); // nothing at attach time
        watched.setCount(5);
        watched.setCount(5); // not a change
        watched.setLabel(QStringLiteral("Ring A"));
        watched.setMode(Watched::Mode::Busy);
        watched.setSilent(true); // nothing reports this change
        const std::string object = objectText(&watched);
        QVERIFY(object.find("watched") != std::string::npos);
        const auto lines = m_capture->lines();
        // Lines come in the order of the changes; the second setCount(5) and setSilent(true) add
        // nothing.
        QCOMPARE(m_capture->texts(), (std::vector<std::string>{
                                         "[property] Property count changed to: 5 for " + object,
                                         "[property] Property label changed to: Ring A for " + object,
                                         "[property] Property mode changed to: Watched::Mode::Busy for " + object,
                                     }));
        QCOMPARE(lines[0].level, spdlog::level::info);
        QCOMPARE(lines[0].file, std::string("watched.cpp"));
        QCOMPARE(lines[0].line, 10);
        QCOMPARE(lines[0].function, std::string("Watched"));
        // The third line is the mode change, attached at warn.
        QCOMPARE(lines[2].level, spdlog::level::warn);
    }

    void changeThroughBinding()
    {
        Watched watched;
        QProperty<int> source(1);
        // setBinding evaluates at once (1 * 10 = 10, a change from 0) and logs a line, so the
        // capture is cleared before the change under test.
        watched.bindableCount().setBinding([&] { return source.value() * 10; });
        m_capture->clear();
        // 2 * 10 = 20 reaches count through the binding with no setter call.
        source = 2;
        QCOMPARE(m_capture->texts(),
                 std::vector<std::string>{"[property] Property count changed to: 20 for " + objectText(&watched)});
    }

    void propertyWatchedTwiceLogsTwice()
    {
        // Passing "count" again puts a second monitor on count, so one change gives two lines.
        Watched watched("count");
        watched.setCount(3);
        QCOMPARE(m_capture->lines().size(), std::size_t(2));
    }

    // A monitor that watches another object: its watches end with it, and
    // the watched object may also go first.
    void destroyedMonitorDetaches()
    {
        Watched watched;
        auto monitor = std::make_unique<PropertyMonitorObject>();
        monitor->attachMonitor<int>(&watched, "count", spdlog::level::info, spdlog::source_loc{"m.cpp", 1, "M"});
        monitor->attachMonitor<QString>(&watched, "label", spdlog::level::info, spdlog::source_loc{"m.cpp", 2, "M"});
        watched.setCount(1);
        QCOMPARE(m_capture->lines().size(), std::size_t(2)); // its own watch and the monitor's
        monitor.reset();
        m_capture->clear();
        watched.setCount(7);
        watched.setLabel(QStringLiteral("x"));
        // setCount(7) and setLabel("x") are each logged once, by watched's own monitors only.
        QCOMPARE(m_capture->lines().size(), std::size_t(2)); // only its own watches

        auto gone = std::make_unique<Watched>();
        PropertyMonitorObject survivor;
        // Here the watched object is destroyed before the monitor, the reverse of the first half.
        survivor.attachMonitor<int>(gone.get(), "count", spdlog::level::info, spdlog::source_loc{"m.cpp", 3, "M"});
        survivor.attachMonitor<QString>(gone.get(), "label", spdlog::level::info, spdlog::source_loc{"m.cpp", 4, "M"});
        gone.reset(); // the survivor's watches must not touch it afterwards
        m_capture->clear();
        watched.setCount(8);
        // Only watched's own monitor on count logs; survivor is destroyed later, at the end of the
        // test, after gone.
        QCOMPARE(m_capture->lines().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestPropertyMonitor)
#include "tst_propertymonitor.moc"
