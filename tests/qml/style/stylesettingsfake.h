#pragma once

#include <QObject>

namespace vaxon::test {

// Stands in for the app's settings object: the three values the style module
// reads, with the desktop defaults. bottomSpacing is writable so tests can
// check that bindings follow it.
class StyleSettingsFake : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDesktopApp READ isDesktopApp CONSTANT)
    Q_PROPERTY(int gutterSize READ gutterSize CONSTANT)
    Q_PROPERTY(int bottomSpacing READ bottomSpacing WRITE setBottomSpacing NOTIFY bottomSpacingChanged)

public:
    using QObject::QObject;

    bool isDesktopApp() const { return true; }
    int gutterSize() const { return 20; }
    int bottomSpacing() const { return m_bottomSpacing; }
    void setBottomSpacing(int spacing)
    {
        if (spacing == m_bottomSpacing)
            return;
        m_bottomSpacing = spacing;
        emit bottomSpacingChanged();
    }

signals:
    void bottomSpacingChanged();

private:
    int m_bottomSpacing = 16;
};

} // namespace vaxon::test
