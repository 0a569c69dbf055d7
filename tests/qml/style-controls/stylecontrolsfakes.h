#pragma once

// Root-context objects that the styled controls read by name, standing in for
// the ones the shell sets: "settings" (hover switch, gutter, bottom spacing)
// and "ColorId" (the light colours of the combo box rows).
#include <QColor>
#include <QObject>

namespace vaxon::test {


class FakeStyleSettings : public QObject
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

class FakeColorId : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor LightPurple READ lightPurple CONSTANT)
    Q_PROPERTY(QColor Ash READ ash CONSTANT)
    Q_PROPERTY(QColor White READ white CONSTANT)

public:
    using QObject::QObject;
    QColor lightPurple() const { return QColor(QStringLiteral("#BD00FF")); }
    QColor ash() const { return QColor(QStringLiteral("#333333")); }
    QColor white() const { return QColor(QStringLiteral("#FFFFFF")); }
};

} // namespace vaxon::test
