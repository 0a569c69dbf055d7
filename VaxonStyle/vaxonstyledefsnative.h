#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// The two text colours that native code and the palette singleton share, so
// that rich texts coloured on either side match.
class VaxonStyleDefsNative : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString neutralWhite READ neutralWhite CONSTANT)
    Q_PROPERTY(QString neutralWhiteT85 READ neutralWhiteT85 CONSTANT)

public:
    using QObject::QObject;

    // Near-white, the main text colour.
    static const QString &neutralWhite();
    // Grey D9D9D9 with alpha D9 (alpha first), the secondary text colour.
    static const QString &neutralWhiteT85();
};

} // namespace vaxon
