#pragma once

#include "controller.h"

#include <QtQml/qqmlregistration.h>

#include <memory>

// Holds the controller id Navigation for the pages; it has no behaviour of
// its own. Made with std::make_shared.
class NavigationController : public Controller, public std::enable_shared_from_this<NavigationController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    NavigationController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~NavigationController() override;
};
