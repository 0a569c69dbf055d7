#pragma once

// The outside headers of the core library's precompiled header plus Qt Test,
// precompiled once for every C++ test program: a test source spent about half
// of its compile time parsing <QtTest> (it pulls in all of <QtCore>).

#include "outside_headers.h"

#include <QtTest>

// The header is shared by test programs of different folders, so it is built
// without the folder macros Qt Test gives each program (QT_TESTCASE_BUILDDIR,
// QT_TESTCASE_SOURCEDIR): a precompiled header must not define a macro
// differently from the program that uses it. Without them qtest.h picks the
// variants of these macros that leave the build folder out; define them as a
// program built with the folder macros gets them. They expand in the test's
// own source, where the program's folder macros are defined.
#undef QTEST_SET_MAIN_SOURCE_PATH
#define QTEST_SET_MAIN_SOURCE_PATH QTest::setMainSourcePath(__FILE__, QT_TESTCASE_BUILDDIR);
#undef QFINDTESTDATA
#define QFINDTESTDATA(basepath) \
    QTest::qFindTestData(basepath, __FILE__, __LINE__, QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR)
