#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

// A test main whose home, data, config and cache folders lie in a temporary
// folder of its own, so the store and settings of one test program never meet
// another's or the user's.
namespace vaxon::testing {
template<typename TestClass, typename ApplicationType>
int runIsolatedTest(int argc, char *argv[], const char *organization, const char *applicationName)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    ApplicationType app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(organization));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}
} // namespace vaxon::testing

#define VAXON_ISOLATED_TEST_MAIN(TestClass, ApplicationType, organization)                          \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        return vaxon::testing::runIsolatedTest<TestClass, ApplicationType>(argc, argv, organization, #TestClass); \
    }
