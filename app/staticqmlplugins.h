#pragma once

// The QML modules are static libraries; every executable that loads QML
// imports their plugins once through this header.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VaxonStylePlugin)
Q_IMPORT_QML_PLUGIN(VaxonControlsPlugin)
Q_IMPORT_QML_PLUGIN(VaxonPlatformPlugin)
Q_IMPORT_QML_PLUGIN(VaxonTutorialsPlugin)
Q_IMPORT_QML_PLUGIN(VaxonAppPlugin)
