/*
 * Wraps mbedTLS for two helpers: a one-shot HMAC-SHA-256 and random bytes drawn from the calling
 * thread's HMAC-DRBG. Both turn any nonzero mbedTLS result into an exception, so callers never
 * receive a partly filled buffer.
 */
#include "QCrypto.h"

#include "hmac_drbg.h"
#include "logging.h"
#include "mbedtlserror.h"
#include "tracecontext.h"

#include <mbedtls/md.h>

#include <stdexcept>

QByteArray QCrypto::HMACSign(const QByteArray &key, const QByteArray &message)
{
    const mbedtls_md_info_t *sha256 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    // Sized from the digest itself, 32 bytes for SHA-256; Uninitialized skips zero-filling because
    // mbedtls_md_hmac writes every byte.
    QByteArray mac(mbedtls_md_get_size(sha256), Qt::Uninitialized);
    const int result = mbedtls_md_hmac(
        sha256, reinterpret_cast<const unsigned char *>(key.constData()),
        static_cast<std::size_t>(key.size()), reinterpret_cast<const unsigned char *>(message.constData()),
        static_cast<std::size_t>(message.size()), reinterpret_cast<unsigned char *>(mac.data()));
    if (result != 0)
        throw_mbedtls_error(result, "mbedtls_md_hmac");
    return mac;
}

QByteArray QCrypto::randomBytes(int n)
{
    // The generator refuses more than its per-call limit; no larger request is
    // split up, and nothing is allocated for one.
    QByteArray buffer;
    // Preset to the too-big code so that an out-of-range n, say 1025 or -1, reaches the same throw
    // below without touching the generator.
    int result = MBEDTLS_ERR_HMAC_DRBG_REQUEST_TOO_BIG;
    if (n >= 0 && n <= MaxRandomBytes) {
        buffer.resize(n);
        hmac_drbg &generator = hmac_drbg::forCurrentThread();
        result = hmac_drbg::random(generator.context(),
                                   reinterpret_cast<unsigned char *>(buffer.data()),
                                   static_cast<std::size_t>(n));
    }
    if (result != 0) {
        SPDLOG_CRITICAL("Could not create random bytes");
        VAXON_THROW(std::runtime_error("Could not randomize buffer"));
    }
    return buffer;
}
