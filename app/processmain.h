#pragma once

#include "appmain.h"

#include <functional>
#include <memory>

// The whole life of the program's process, in order: environment, logger,
// names and version, web view, application object, style, single-instance
// peer, app_main, teardown. main() calls it; so do the start-up benchmarks.
struct ProcessOptions
{
    AppMainOptions appMain;
    // Runs right before app_main; what it returns lives until app_main has
    // returned (the try-it mode's virtual world).
    std::function<std::shared_ptr<void>()> beforeAppMain;
};

int processMain(int argc, char *argv[], const ProcessOptions &options);
