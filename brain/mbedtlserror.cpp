#include "mbedtlserror.h"

#include <mbedtls/error.h>

#include <stdexcept>
#include <string>

// TEMPORARY until the error value lands: plain exception.
void throw_mbedtls_error(int code, const char *description, const std::source_location &location)
{
    char text[256] = {};
    mbedtls_strerror(code, text, sizeof text);
    (void)location;
    throw std::runtime_error(std::string(description) + ": " + text);
}
