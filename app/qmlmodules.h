#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace vaxon {

// Where the statically linked QML modules live in the resource system.
inline constexpr auto QmlImportPath = "qrc:/qt/qml";

// The root window component of the VaxonApp module.
inline QUrl desktopMainUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/VaxonApp/DesktopMain.qml"));
}

} // namespace vaxon
