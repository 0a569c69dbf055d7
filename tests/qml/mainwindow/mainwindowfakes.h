#pragma once

class QQmlEngine;

namespace vaxon::test {

// The main window's root-context world of the mainwindow areas: the real
// Settings, stand-ins for the core objects, captured links, the built
// catalogue. Other areas that show the window start from it.
void setUpMainWindowWorld(QQmlEngine *engine);

} // namespace vaxon::test
