#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// An item type with nothing of its own: it behaves exactly as an empty item.
class TutorialNavigationController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TutorialNavigationController(QQuickItem *parent = nullptr);
};

} // namespace vaxon
