// Sets the fakes of stylecontrolsfakes.h on every test engine, each only when
// no other test area has set it already.
#include <QQmlContext>
#include <QQmlEngine>

#include "qmltestsetup.h"
#include "style-controls/stylecontrolsfakes.h"
#include "style/stylesettingsfake.h"

namespace {

void setUpStyleControlFakes(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("settings")).isValid())
        context->setContextProperty(QStringLiteral("settings"), new vaxon::test::StyleSettingsFake(engine));
    if (!context->contextProperty(QStringLiteral("ColorId")).isValid())
        context->setContextProperty(QStringLiteral("ColorId"), new vaxon::test::FakeColorId(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpStyleControlFakes);

