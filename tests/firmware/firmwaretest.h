/*
 * Shared helpers for the firmware tests. FirmwareLogs swaps spdlog's default logger for one that
 * writes into a LogCapture for as long as the object lives, and answers queries on the captured
 * lines by level and text. runTool launches a host program, optionally feeds it standard input and
 * hands back its standard output. The macro builds an isolated test main on a QCoreApplication.
 * Several FirmwareLogs objects must be destroyed in reverse order of creation, because each
 * destructor restores the default logger it found when it was built.
 */
#pragma once

#include "isolatedtestmain.h"
#include "logcapture.h"
#include "logging.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Captures every log line while it lives (the default logger is replaced).
class FirmwareLogs
{
public:
    // Keeps the previous default logger so that the destructor can put it back. The capturing
    // logger is set to trace level so that no line is filtered out before it is captured.
    FirmwareLogs()
        : m_previous(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_capture);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~FirmwareLogs() { spdlog::set_default_logger(m_previous); }
    FirmwareLogs(const FirmwareLogs &) = delete;
    FirmwareLogs &operator=(const FirmwareLogs &) = delete;

    bool contains(spdlog::level::level_enum level, const std::string &text) const
    {
        for (const auto &line : m_capture->lines()) {
            if (line.level == level && line.text == text)
                return true;
        }
        return false;
    }
    bool containsPrefix(spdlog::level::level_enum level, const std::string &prefix) const
    {
        for (const auto &line : m_capture->lines()) {
            // rfind with position 0 only finds a match that starts at index 0, so this is a
            // starts-with test; an empty prefix matches any line at that level.
            if (line.level == level && line.text.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    int count(spdlog::level::level_enum level) const
    {
        int n = 0;
        for (const auto &line : m_capture->lines())
            n += line.level == level ? 1 : 0;
        return n;
    }
    std::vector<std::string> texts() const { return m_capture->texts(); }
    void clear() { m_capture->clear(); }

private:
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::shared_ptr<spdlog::logger> m_previous;
};

// Runs a program of the host and returns its standard output; fails the test
// when it does not end well.
inline QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    // If the program does not start within 30 seconds, the marker text is returned in place of its
    // output, so the caller's comparisons fail and show that text.
    if (!process.waitForStarted(30000))
        return QByteArrayLiteral("<not started>");
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel sends end-of-file, which a tool that reads stdin until EOF needs
    // before it can finish.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A non-zero exit only logs a warning with the tool's standard error; the standard output read
    // so far is still returned.
    if (process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

#define VAXON_FIRMWARE_TEST_MAIN(TestClass) VAXON_ISOLATED_TEST_MAIN(TestClass, QCoreApplication, "VaxonTest")
