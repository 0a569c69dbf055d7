/*
 * Wraps mbedTLS for the virtual authenticator: SHA-256, HMAC, HKDF, AES-256-CBC without padding,
 * and P-256 key generation, signing and ECDH. Most mbedTLS results pass through check, which turns
 * any nonzero code into a std::runtime_error. The AES and shared-secret paths instead report bad
 * input as an empty optional. All randomness, including the nonces ECDSA draws and the randomness
 * ECDH is given, comes from one CTR-DRBG per thread reached through random. Numbers leave mbedTLS
 * as 32-byte big-endian blocks through writeMpi.
 */
#include "authenticatorcrypto.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/entropy.h>
#include <mbedtls/hkdf.h>
#include <mbedtls/md.h>

#include <stdexcept>

namespace vaxon::sim::authcrypto {

namespace {

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytesOf(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// mbedTLS reports success as 0; any other code becomes an exception whose text names the step, for
// example "virtual authenticator: signing failed".
void check(int result, const char *what)
{
    if (result != 0)
        throw std::runtime_error(std::string("virtual authenticator: ") + what + " failed");
}

// One generator per thread, seeded from the system's entropy.
struct Generator
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;

    // The personalisation string is passed without its terminating zero, hence sizeof minus one; a
    // failed seed throws out of the constructor, so that thread's first generator() call throws.
    Generator()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        static const char personal[] = "virtual-authenticator";
        check(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                    reinterpret_cast<const unsigned char *>(personal), sizeof personal - 1),
              "seeding");
    }
    ~Generator()
    {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

Generator &generator()
{
    // thread_local builds the generator lazily on a thread's first call and frees it when that
    // thread ends, so no two threads ever share a DRBG context.
    thread_local Generator instance;
    return instance;
}

// Has the f_rng signature that mbedTLS callbacks expect; the context pointer is ignored and the
// calling thread's generator is used instead.
int random(void *, unsigned char *output, size_t length)
{
    return mbedtls_ctr_drbg_random(&generator().drbg, output, length);
}

const mbedtls_md_info_t *sha256Info()
{
    return mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
}

QByteArray writeMpi(const mbedtls_mpi &value)
{
    // mbedtls_mpi_write_binary pads with leading zeros, so a scalar whose top byte is zero still
    // gives 32 bytes; a number needing more than 32 bytes makes check throw.
    QByteArray out(32, 0);
    check(mbedtls_mpi_write_binary(&value, bytesOf(out), 32), "writing a number");
    return out;
}

struct Group
{
    mbedtls_ecp_group group;
    Group()
    {
        mbedtls_ecp_group_init(&group);
        check(mbedtls_ecp_group_load(&group, MBEDTLS_ECP_DP_SECP256R1), "loading P-256");
    }
    ~Group() { mbedtls_ecp_group_free(&group); }
};

} // namespace

QByteArray randomBytes(int count)
{
    // For a count of zero the generator is not called and an empty array comes back.
    QByteArray out(count, 0);
    if (count > 0)
        check(random(nullptr, bytesOf(out), size_t(count)), "random bytes");
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(32, 0);
    check(mbedtls_md(sha256Info(), bytesOf(data), size_t(data.size()), bytesOf(out)), "SHA-256");
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    QByteArray out(32, 0);
    check(mbedtls_md_hmac(sha256Info(), bytesOf(key), size_t(key.size()), bytesOf(data), size_t(data.size()),
                          bytesOf(out)),
          "HMAC-SHA-256");
    return out;
}

QByteArray hkdfSha256(const QByteArray &salt, const QByteArray &ikm, const QByteArray &info, int length)
{
    // HKDF allows at most 255 hash lengths of output, 8160 bytes for SHA-256; a longer length
    // makes mbedtls_hkdf fail and check throw.
    QByteArray out(length, 0);
    check(mbedtls_hkdf(sha256Info(), bytesOf(salt), size_t(salt.size()), bytesOf(ikm), size_t(ikm.size()),
                       bytesOf(info), size_t(info.size()), bytesOf(out), size_t(length)),
          "HKDF");
    return out;
}

namespace {
std::optional<QByteArray> aesCbc(int mode, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    // The key must be 32 bytes for AES-256, the IV 16 bytes, and the input whole 16-byte blocks
    // since no padding is added: 40 bytes gives nullopt, 48 bytes passes.
    if (key.size() != 32 || iv.size() != 16 || input.size() % 16 != 0)
        return std::nullopt;
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    const int keyed = mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&aes, bytesOf(key), 256)
                                                  : mbedtls_aes_setkey_dec(&aes, bytesOf(key), 256);
    // mbedtls_aes_crypt_cbc overwrites the IV buffer with the last block, so a copy is chained and
    // the caller's iv stays unchanged.
    QByteArray chain = iv;
    QByteArray out(input.size(), 0);
    // A key-setup error skips the cipher call and is reported like a cipher error, both as nullopt
    // once the context has been freed.
    const int result = keyed == 0 ? mbedtls_aes_crypt_cbc(&aes, mode, size_t(input.size()), bytesOf(chain),
                                                          bytesOf(input), bytesOf(out))
                                  : keyed;
    mbedtls_aes_free(&aes);
    if (result != 0)
        return std::nullopt;
    return out;
}
} // namespace

std::optional<QByteArray> aes256CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    return aesCbc(MBEDTLS_AES_ENCRYPT, key, iv, plain);
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    return aesCbc(MBEDTLS_AES_DECRYPT, key, iv, cipher);
}

P256Key P256Key::generate()
{
    mbedtls_ecdsa_context ecdsa;
    mbedtls_ecdsa_init(&ecdsa);
    // The private scalar d and the public point's X and Y are each written out as 32 bytes before
    // the context is freed.
    check(mbedtls_ecdsa_genkey(&ecdsa, MBEDTLS_ECP_DP_SECP256R1, random, nullptr), "key generation");
    P256Key key{writeMpi(ecdsa.d), writeMpi(ecdsa.Q.X), writeMpi(ecdsa.Q.Y)};
    mbedtls_ecdsa_free(&ecdsa);
    return key;
}

QByteArray P256Key::sign(const QByteArray &message) const
{
    const QByteArray hash = sha256(message);
    mbedtls_ecdsa_context ecdsa;
    mbedtls_ecdsa_init(&ecdsa);
    // Only the curve group and the private scalar are loaded, since the signing step uses nothing
    // of the public point.
    check(mbedtls_ecp_group_load(&ecdsa.grp, MBEDTLS_ECP_DP_SECP256R1), "loading P-256");
    check(mbedtls_mpi_read_binary(&ecdsa.d, bytesOf(d), size_t(d.size())), "reading the key");
    QByteArray signature(MBEDTLS_ECDSA_MAX_LEN, 0);
    size_t length = 0;
    check(mbedtls_ecdsa_write_signature(&ecdsa, MBEDTLS_MD_SHA256, bytesOf(hash), size_t(hash.size()),
                                        bytesOf(signature), &length, random, nullptr),
          "signing");
    mbedtls_ecdsa_free(&ecdsa);
    // The DER signature has a variable length up to MBEDTLS_ECDSA_MAX_LEN, so the buffer is cut to
    // the length actually written.
    signature.resize(qsizetype(length));
    return signature;
}

std::optional<QByteArray> P256Key::sharedSecret(const QByteArray &peerX, const QByteArray &peerY) const
{
    if (peerX.size() != 32 || peerY.size() != 32)
        return std::nullopt;
    Group g;
    mbedtls_ecp_point peer;
    mbedtls_ecp_point_init(&peer);
    mbedtls_mpi secret, z;
    mbedtls_mpi_init(&secret);
    mbedtls_mpi_init(&z);
    // The 0x04 prefix marks the SEC1 uncompressed encoding: 1 + 32 + 32 = 65 bytes.
    const QByteArray encoded = QByteArray(1, '\x04') + peerX + peerY;
    std::optional<QByteArray> result;
    // The chain stops at the first failure, so a point off the curve fails check_pubkey and leaves
    // result empty; the frees below run either way.
    if (mbedtls_ecp_point_read_binary(&g.group, &peer, bytesOf(encoded), size_t(encoded.size())) == 0
        && mbedtls_ecp_check_pubkey(&g.group, &peer) == 0
        && mbedtls_mpi_read_binary(&secret, bytesOf(d), size_t(d.size())) == 0
        && mbedtls_ecdh_compute_shared(&g.group, &z, &peer, &secret, random, nullptr) == 0) {
        result = writeMpi(z);
    }
    mbedtls_mpi_free(&z);
    mbedtls_mpi_free(&secret);
    mbedtls_ecp_point_free(&peer);
    return result;
}

} // namespace vaxon::sim::authcrypto
