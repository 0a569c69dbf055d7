/*
 * Only passes the parent on to QQuickItem; adds no behaviour.
 */
#include "tutorialnavigationcontroller.h"

namespace vaxon {

TutorialNavigationController::TutorialNavigationController(QQuickItem *parent) : QQuickItem(parent) {}

} // namespace vaxon
