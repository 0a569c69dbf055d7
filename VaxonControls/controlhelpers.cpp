#include "controlhelpers.h"

namespace {
constexpr qsizetype VisiblePrefixLength = 3;
}

ControlHelpers::ControlHelpers(QObject *parent)
    : QObject(parent)
{
}

QString ControlHelpers::passwordHide(const QString &text)
{
    const qsizetype length = text.size();
    // Short secrets are masked completely: showing three of three characters
    // would reveal all of it.
    const qsizetype shown = length > VisiblePrefixLength ? VisiblePrefixLength : 0;
    return text.left(shown) + QString(length - shown, QLatin1Char('*'));
}
