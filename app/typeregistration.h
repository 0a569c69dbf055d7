#pragma once

// The types that start-up registers by hand for the pages: the module URIs
// "com.pendravale.dravik" and "com.pendravale.dravik.sysnotify", and the
// notification module "brain.sysnotify". Runs once, after the controllers
// exist and before the engine is created.
void registerTypesForPages();
