#pragma once

class QQmlEngine;

namespace vaxon::test {

// Called for every engine the Quick Test runner creates, before any test file
// is loaded: the place to add root-context objects or test fakes.
using QmlEngineSetup = void (*)(QQmlEngine *engine);

int registerQmlEngineSetup(QmlEngineSetup setup);

} // namespace vaxon::test

#define VAXON_QML_TEST_SETUP(function) \
    static const int function##_registered = ::vaxon::test::registerQmlEngineSetup(function)
