#pragma once

// The one include for code that logs. Lines go to spdlog's process-wide default
// logger ("VaxonApp" once LoggerInitializer::create() has run) with the source
// file, line and function of the call:
//
//   SPDLOG_INFO("Connected to {} after {} ms", deviceName, elapsedMs);
//   SPDLOG_TRACE / SPDLOG_DEBUG / SPDLOG_WARN / SPDLOG_ERROR / SPDLOG_CRITICAL
//
// All levels are compiled in (SPDLOG_ACTIVE_LEVEL is trace for the whole
// project). Arguments of Qt types, optionals and Q_ENUMs print through the
// formatters of formatters.h; wrap QObject pointers in vaxon::qptr(...).
// To log with a location that is not the current line:
//   spdlog::log(location, spdlog::level::info, "text {}", value);

#include "formatters.h"

#include <spdlog/spdlog.h>
