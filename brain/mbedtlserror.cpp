/*
 * Turns an mbedTLS error code into its text, logs it with the caller's description, and throws it
 * as an encryption Error that carries the caller's location.
 */
#include "mbedtlserror.h"

#include "error.h"
#include "logging.h"

#include <QCoreApplication>

#include <mbedtls/error.h>

void throw_mbedtls_error(int code, const char *description, const std::source_location &location)
{
    // Zeroed, so the text stays terminated within these 256 bytes.
    char text[256] = {};
    mbedtls_strerror(code, text, sizeof text);
    SPDLOG_ERROR("mbedtls error {} ({}) from {}", text, code, description);
    Error(VaxonError::EncryptionError, QCoreApplication::translate("QCrypto", "Encryption error"),
          QString::fromLatin1(text), location)
        .throwAsException();
}
