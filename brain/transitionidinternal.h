#pragma once

#include <QObject>

namespace Constants {

// How a page flow moves to its next screen.
class TransitionIdInternal
{
    Q_GADGET
public:
    enum X {
        NoTransition = 0,
        SlideLeft = 1,
        SlideRight = 2,
        FadeIn = 3,
    };
    Q_ENUM(X)
};

} // namespace Constants
