#pragma once

#include <source_location>

// Logs an mbedTLS failure as "mbedtls error {} ({}) from {}" and throws it as
// an encryption error carrying the mbedTLS error text as detail.
[[noreturn]] void throw_mbedtls_error(int code, const char *description,
                                      const std::source_location &location = std::source_location::current());
