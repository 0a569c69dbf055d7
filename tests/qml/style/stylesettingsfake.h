#pragma once

#include <QObject>

namespace vaxon::test {

// Stands in for the app's settings object: the three values the style module
// reads, with the desktop defaults.
class StyleSettingsFake : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDesktopApp READ isDesktopApp CONSTANT)
    Q_PROPERTY(int gutterSize READ gutterSize CONSTANT)
    Q_PROPERTY(int bottomSpacing READ bottomSpacing CONSTANT)

public:
    using QObject::QObject;

    bool isDesktopApp() const { return true; }
    int gutterSize() const { return 20; }
    int bottomSpacing() const { return 16; }
};

} // namespace vaxon::test
