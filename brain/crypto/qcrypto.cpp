/*
 * Fills a buffer of the requested size from the calling thread's HMAC-DRBG. Zero or negative sizes
 * return an empty buffer without touching the generator, and a generator failure is logged and
 * then thrown.
 */
#include "crypto/qcrypto.h"

#include "hmac_drbg.h"
#include "logging.h"
#include "tracecontext.h"

#include <stdexcept>

namespace QCrypto {

QByteArray randomBytes(int n)
{
    QByteArray bytes(n < 0 ? 0 : n, Qt::Uninitialized);
    if (bytes.isEmpty())
        return bytes;
    if (mbedtls_hmac_drbg_random(hmac_drbg::forCurrentThread().context(),
                                 reinterpret_cast<unsigned char *>(bytes.data()), std::size_t(bytes.size()))
        != 0) {
        SPDLOG_CRITICAL("Could not create random bytes");
        VAXON_THROW(std::runtime_error("Could not randomize buffer"));
    }
    return bytes;
}

} // namespace QCrypto
