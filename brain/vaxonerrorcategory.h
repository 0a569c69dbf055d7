#pragma once

#include <system_error>

// The error category of every VaxonError code. There is exactly one instance in
// the process (vaxonErrorCategory()); error codes compare equal only when they
// carry that same object.
class VaxonErrorCategory : public std::error_category
{
public:
    const char *name() const noexcept override;
    std::string message(int value) const override;
};

// The process-wide category object, created on first use (thread-safe).
const VaxonErrorCategory &vaxonErrorCategory();

// The key text of a VaxonError value ("PairingError"), or "<unknown>" for a
// value outside the enumeration.
const char *vaxonErrorName(int value);
