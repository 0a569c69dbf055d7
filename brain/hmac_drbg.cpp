/*
 * Seeds one HMAC_DRBG context with SHA-512 from the entropy collector and serves random bytes from
 * it. fill splits large requests into calls within the library's limit. The static random is the
 * callback form, which takes the pointer from context() as its context.
 */
#include "hmac_drbg.h"

#include "mbedtlserror.h"

#include <mbedtls/md.h>

#include <algorithm>

hmac_drbg &hmac_drbg::forCurrentThread()
{
    // Each thread builds its own generator on its first call and destroys it when the thread
    // exits. If seeding throws, the object is not created, and the next call in that thread tries
    // again.
    thread_local hmac_drbg generator;
    return generator;
}

hmac_drbg::hmac_drbg()
{
    mbedtls_hmac_drbg_init(&m_context);
    const mbedtls_md_info_t *digest = mbedtls_md_info_from_type(MBEDTLS_MD_SHA512);
    // No personalisation string is passed, so the seed comes from the entropy source alone.
    const int result = mbedtls_hmac_drbg_seed(&m_context, digest, mbedtls_entropy_func,
                                              &m_entropy.entropy, nullptr, 0);
    if (result != 0) {
        // A constructor that throws never runs its own destructor, so the context is freed here;
        // m_entropy is still destroyed as a finished member.
        mbedtls_hmac_drbg_free(&m_context);
        throw_mbedtls_error(result, "Failed to initialize RNG");
    }
}

hmac_drbg::~hmac_drbg()
{
    mbedtls_hmac_drbg_free(&m_context);
}

void hmac_drbg::fill(std::uint8_t *buffer, std::size_t size)
{
    // One request may ask for at most MBEDTLS_HMAC_DRBG_MAX_REQUEST bytes.
    while (size > 0) {
        // With a limit of L, a request of 2L+5 bytes runs as three calls of L, L and 5 bytes.
        const std::size_t chunk = std::min<std::size_t>(size, MBEDTLS_HMAC_DRBG_MAX_REQUEST);
        const int result = mbedtls_hmac_drbg_random(&m_context, buffer, chunk);
        if (result != 0)
            throw_mbedtls_error(result, "Failed to generate random bytes");
        buffer += chunk;
        size -= chunk;
    }
}

QByteArray hmac_drbg::randomBytes(std::size_t size)
{
    // The array is left uninitialised because fill overwrites every byte or throws.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    fill(reinterpret_cast<std::uint8_t *>(bytes.data()), size);
    return bytes;
}

int hmac_drbg::random(void *context, unsigned char *output, std::size_t size)
{
    // The context must point to an mbedtls_hmac_drbg_context, as returned by context().
    return mbedtls_hmac_drbg_random(context, output, size);
}
