/*
 * Sets the style settings fake as the engine's "settings", unless another test area has set one
 * already.
 */
#include <QQmlContext>
#include <QQmlEngine>

#include "qmltestsetup.h"
#include "style/stylesettingsfake.h"

namespace {

void provideStyleSettings(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    // An object an earlier setup set is kept as it stands.
    if (context->contextProperty(QStringLiteral("settings")).isValid())
        return;
    context->setContextProperty(QStringLiteral("settings"),
                                new vaxon::test::StyleSettingsFake(engine));
}

VAXON_QML_TEST_SETUP(provideStyleSettings);

} // namespace
