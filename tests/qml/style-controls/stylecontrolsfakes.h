#pragma once

// Root-context object that the styled controls read by name, standing in for
// the one the shell sets: "ColorId" (the light colours of the combo box rows).
// Their "settings" fake is the style area's (style/stylesettingsfake.h).
#include <QColor>
#include <QObject>

namespace vaxon::test {

class FakeColorId : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor LightPurple READ lightPurple CONSTANT)
    Q_PROPERTY(QColor Ash READ ash CONSTANT)
    Q_PROPERTY(QColor White READ white CONSTANT)
    Q_PROPERTY(QColor Black READ black CONSTANT)
    Q_PROPERTY(QColor PrimaryBlue READ primaryBlue CONSTANT)

public:
    using QObject::QObject;
    QColor lightPurple() const { return QColor(QStringLiteral("#BD00FF")); }
    QColor ash() const { return QColor(QStringLiteral("#333333")); }
    QColor white() const { return QColor(QStringLiteral("#FFFFFF")); }
    QColor black() const { return QColor(QStringLiteral("#111111")); }
    QColor primaryBlue() const { return QColor(QStringLiteral("#008AFF")); }
};

} // namespace vaxon::test
