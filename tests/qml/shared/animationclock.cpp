// Lets a QML test hold the animation clock still and move it by exact steps,
// so a test checks what an animation shows at a given point of its run
// instead of waiting real milliseconds (which a busy machine stretches).
// Until a test freezes it, the clock follows real time like Qt's own driver.
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

#include "qmltestsetup.h"

namespace {

class SteppedAnimationDriver : public QAnimationDriver
{
    Q_OBJECT

public:
    explicit SteppedAnimationDriver(QObject *parent) : QAnimationDriver(parent)
    {
        m_ticker.setInterval(16);
        connect(&m_ticker, &QTimer::timeout, this, [this] { advance(); });
    }

    qint64 elapsed() const override { return m_offset + (m_frozen ? 0 : m_clock.elapsed()); }

    // Animations stop moving until step() or thaw().
    Q_INVOKABLE void freeze()
    {
        if (m_frozen)
            return;
        m_offset += m_clock.elapsed();
        m_frozen = true;
    }

    // Moves frozen animations on by exactly `milliseconds` and lets them
    // update at once.
    Q_INVOKABLE void step(int milliseconds)
    {
        freeze();
        // Animations started since the last step register through queued
        // calls (which may queue further calls); they must be running before
        // the clock moves on.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        m_offset += milliseconds;
        if (isRunning())
            advance();
    }

    Q_INVOKABLE void thaw()
    {
        if (!m_frozen)
            return;
        m_clock.restart();
        m_frozen = false;
    }

protected:
    void start() override
    {
        m_offset = 0;
        m_clock.restart();
        QAnimationDriver::start();
        m_ticker.start();
    }

    void stop() override
    {
        m_ticker.stop();
        QAnimationDriver::stop();
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_offset = 0;
    bool m_frozen = false;
};

void setUpAnimationClock(QQmlEngine *engine)
{
    static SteppedAnimationDriver *driver = [] {
        auto *created = new SteppedAnimationDriver(QCoreApplication::instance());
        created->install();
        return created;
    }();
    driver->thaw();
    engine->rootContext()->setContextProperty(QStringLiteral("animationClock"), driver);
}

} // namespace

VAXON_QML_TEST_SETUP(setUpAnimationClock);

#include "animationclock.moc"
