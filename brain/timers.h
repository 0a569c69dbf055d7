#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// Milliseconds left before the process-wide deadline; 0 when it has passed or
// is not armed. Safe to call from any thread.
std::uint64_t deadlineRemainingMs();

// Byte container conversions used by the ring command code.
std::vector<std::uint8_t> toByteVector(QByteArray bytes);
QByteArray fromByteVector(const std::vector<std::uint8_t> &bytes);
