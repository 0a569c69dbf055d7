#pragma once

#include <QByteArray>

#include <mbedtls/entropy.h>
#include <mbedtls/hmac_drbg.h>

#include <cstddef>
#include <cstdint>

// The calling thread's own deterministic random bit generator (HMAC_DRBG,
// NIST SP 800-90A) seeded from the mbedTLS entropy collector. Every thread
// gets its own instance on first use and frees it when it ends, so random
// bytes never cross threads and need no lock.
//
// The hash is SHA-512: the mbedTLS release we build against has no SHA3.
class hmac_drbg
{
public:
    // The generator of the calling thread, created on the first call.
    static hmac_drbg &forCurrentThread();

    // Seeds a new generator; throws the mbedTLS error when seeding fails.
    hmac_drbg();
    ~hmac_drbg();
    hmac_drbg(const hmac_drbg &) = delete;
    hmac_drbg &operator=(const hmac_drbg &) = delete;

    // Fills the buffer with random bytes; throws the mbedTLS error on failure.
    void fill(std::uint8_t *buffer, std::size_t size);
    QByteArray randomBytes(std::size_t size);

    // For the mbedTLS functions that take a random callback with its context.
    mbedtls_hmac_drbg_context *context() { return &m_context; }
    static int random(void *context, unsigned char *output, std::size_t size);

private:
    // The entropy collector is released after the context, also when seeding
    // fails and the constructor throws.
    struct EntropyHolder
    {
        EntropyHolder() { mbedtls_entropy_init(&entropy); }
        ~EntropyHolder() { mbedtls_entropy_free(&entropy); }
        mbedtls_entropy_context entropy;
    };

    EntropyHolder m_entropy;
    mbedtls_hmac_drbg_context m_context;
};
