/*
 * Exposes a fixed palette to QML as read-only properties of one QObject. Each property's getter
 * turns a hex string literal into a QColor. The CONSTANT flag tells the engine there is no change
 * signal, so a binding reads each colour once and never re-evaluates it.
 */
#pragma once

#include <QColor>
#include <QObject>

namespace Constants {

// The palette the pages reach as the root-context object "ColorId".
class ColorId : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor DarkBlue READ DarkBlue CONSTANT)
    Q_PROPERTY(QColor Orange READ Orange CONSTANT)
    Q_PROPERTY(QColor Steel READ Steel CONSTANT)
    Q_PROPERTY(QColor VaxonRed READ VaxonRed CONSTANT)
    Q_PROPERTY(QColor White READ White CONSTANT)
    Q_PROPERTY(QColor Ash READ Ash CONSTANT)
    Q_PROPERTY(QColor Fog READ Fog CONSTANT)
    Q_PROPERTY(QColor Dove READ Dove CONSTANT)
    Q_PROPERTY(QColor Royal READ Royal CONSTANT)
    Q_PROPERTY(QColor DarkGrey READ DarkGrey CONSTANT)
    Q_PROPERTY(QColor GradientPurple READ GradientPurple CONSTANT)
    Q_PROPERTY(QColor LightPurple READ LightPurple CONSTANT)
    Q_PROPERTY(QColor DarkPurple READ DarkPurple CONSTANT)
    Q_PROPERTY(QColor LightBlue READ LightBlue CONSTANT)
    Q_PROPERTY(QColor SecondaryPurple READ SecondaryPurple CONSTANT)
    Q_PROPERTY(QColor LightGrey READ LightGrey CONSTANT)
    Q_PROPERTY(QColor Black READ Black CONSTANT)
    Q_PROPERTY(QColor PrimaryBlue READ PrimaryBlue CONSTANT)
public:
    // Holds no state of its own, so every instance hands out the same colours; the optional parent
    // only ties its lifetime to another QObject.
    explicit ColorId(QObject *parent = nullptr) : QObject(parent) {}

    // Every getter builds a new QColor from its six-digit literal on each read and returns it by
    // value, so the colour is always fully opaque.
    QColor DarkBlue() const { return QColor(QStringLiteral("#121D33")); }
    QColor Orange() const { return QColor(QStringLiteral("#FE6D50")); }
    QColor Steel() const { return QColor(QStringLiteral("#F8F8F8")); }
    QColor VaxonRed() const { return QColor(QStringLiteral("#FA1E00")); }
    QColor White() const { return QColor(QStringLiteral("#FFFFFF")); }
    QColor Ash() const { return QColor(QStringLiteral("#333333")); }
    QColor Fog() const { return QColor(QStringLiteral("#A8A6A6")); }
    QColor Dove() const { return QColor(QStringLiteral("#F7F7F7")); }
    QColor Royal() const { return QColor(QStringLiteral("#260E34")); }
    QColor DarkGrey() const { return QColor(QStringLiteral("#6C6C6C")); }
    QColor GradientPurple() const { return QColor(QStringLiteral("#C028B9")); }
    QColor LightPurple() const { return QColor(QStringLiteral("#BD00FF")); }
    QColor DarkPurple() const { return QColor(QStringLiteral("#6B00B1")); }
    // LightBlue and PrimaryBlue parse the same literal, so the two names give equal colours today,
    // but editing one leaves the other unchanged.
    QColor LightBlue() const { return QColor(QStringLiteral("#008AFF")); }
    QColor SecondaryPurple() const { return QColor(QStringLiteral("#A486AE")); }
    QColor LightGrey() const { return QColor(QStringLiteral("#F2F2F2")); }
    QColor Black() const { return QColor(QStringLiteral("#111111")); }
    QColor PrimaryBlue() const { return QColor(QStringLiteral("#008AFF")); }
};

} // namespace Constants
