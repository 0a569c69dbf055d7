#include <QStandardPaths>

#include "qmltestsetup.h"

namespace {

// The Settings singleton keeps its values in the persistent store: point the
// data folder of the test run away from the user's own.
void useTestDataFolder(QQmlEngine *)
{
    QStandardPaths::setTestModeEnabled(true);
}

VAXON_QML_TEST_SETUP(useTestDataFolder);

} // namespace
