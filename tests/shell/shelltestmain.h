/*
 * Defines the main() that shell test programs use in place of QTEST_MAIN. It points the data,
 * config and cache folders into one temporary directory that lasts the whole run, creates the
 * logger and sets the application identity. Only then does it build the real application object
 * and run the test class inside a nested scope. The scope destroys the application and the test
 * object before the logger is reset.
 */
#pragma once

// main() of the shell's test programs: the real application object over a
// data folder of the test run's own, the logger as main() creates it.
#include "loggerinitializer.h"
#include "vaxonappimpl.h"

#include <QTemporaryDir>
#include <QtTest>

// Each variable becomes a subfolder named after itself, e.g. XDG_DATA_HOME points to
// <temp>/XDG_DATA_HOME; QTemporaryDir deletes the lot when main returns.
#define VAXON_SHELL_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char *argv[])                                                                   \
    {                                                                                                  \
        QTemporaryDir home;                                                                            \
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})            \
            qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());    \
        auto logger = LoggerInitializer::create();                                                     \
        QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));                                \
        QCoreApplication::setApplicationName(QStringLiteral("Vaxon"));                                 \
        QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));                              \
        int result = 0;                                                                                \
        {                                                                                              \
            VaxonAppImpl application(argc, argv);                                                      \
            TestClass test;                                                                            \
            QTEST_SET_MAIN_SOURCE_PATH                                                                 \
            result = QTest::qExec(&test, argc, argv);                                                  \
        }                                                                                              \
        logger.reset();                                                                                \
        return result;                                                                                 \
    }
