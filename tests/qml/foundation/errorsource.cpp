/*
 * Puts one ErrorSource into the root context as foundationErrorSource, unless a setup has already
 * placed one for this engine.
 */
#include "errorsource.h"

#include "qmltestsetup.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace {

void provideErrorSource(QQmlEngine *engine)
{
    auto *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("foundationErrorSource")).isValid())
        context->setContextProperty(QStringLiteral("foundationErrorSource"), new ErrorSource(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(provideErrorSource);
