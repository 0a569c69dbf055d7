/*
 * Implements the PIN/UV auth protocol cryptography on mbedTLS. ctap2_ecdh makes an ephemeral P-256
 * key pair, and ctap2_ecdh_compute turns its private key and the device's point into Z. deriveKeys
 * turns Z into the 64-byte HMAC-then-AES key block, decrypt opens the encrypted token with the AES
 * half, and pinUvAuthParam signs messages with the token. Each key agreement builds its own
 * EcdhContexts on the stack, so calls share no state. Key bytes pass through stack buffers that
 * are zeroised before any error is thrown, and wipe clears the QByteArrays the caller keeps.
 */
#include "ctap_crypto.h"

#include "QCrypto.h"
#include "ctap_cbor.h"
#include "logging.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/hkdf.h>
#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <stdexcept>

namespace {

// Each key agreement seeds its own CTR-DRBG with a fixed personalisation
// string of its own (10 and 18 bytes).
constexpr char KeyPairPersonalisation[] = "ctap2-ecdh";
constexpr char SharedSecretPersonalisation[] = "ctap2-ecdh-compute";
static_assert(sizeof KeyPairPersonalisation - 1 == 10);
static_assert(sizeof SharedSecretPersonalisation - 1 == 18);

// The AES block and IV size. 48 bytes is a 16-byte IV plus 32 bytes of ciphertext, and 32 bytes is
// bare ciphertext decrypted with a zero IV.
constexpr int IvLength = 16;
constexpr int Protocol2TokenLength = 48;
constexpr int PlainTokenLength = 32;

// Throws "Crypto operation failed: <step>" unless the mbedTLS step succeeded.
void checkMbedtlsError(int result, const char *step)
{
    // mbedTLS returns 0 on success and a negative code on failure.
    if (result == 0)
        return;
    // mbedtls_strerror truncates to the buffer and NUL-terminates. The description goes only to
    // the log; the exception carries just the step name, never the code or any key bytes.
    char description[100] = {};
    mbedtls_strerror(result, description, sizeof description);
    SPDLOG_ERROR("{} failed: {} ({})", step, description, result);
    throw std::runtime_error(QStringLiteral("Crypto operation failed: %1")
                                 .arg(QString::fromLatin1(step))
                                 .toStdString());
}

// Valid only while the QByteArray lives and is not modified, since it points into its storage.
const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// The contexts of one key agreement, released (and zeroed by mbedTLS) on every
// way out, also when a step throws.
struct EcdhContexts
{
    // Every context is initialised before any step can throw, so the destructor's free calls are
    // always valid, even when seeding or curve loading fails half-way.
    EcdhContexts()
    {
        mbedtls_ecp_group_init(&group);
        mbedtls_mpi_init(&scalar);
        mbedtls_mpi_init(&sharedX);
        mbedtls_ecp_point_init(&point);
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
    }
    ~EcdhContexts()
    {
        // Freed in reverse order of initialisation; the DRBG goes first because it was seeded from
        // the entropy context.
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
        mbedtls_ecp_point_free(&point);
        mbedtls_mpi_free(&sharedX);
        mbedtls_mpi_free(&scalar);
        mbedtls_ecp_group_free(&group);
    }
    EcdhContexts(const EcdhContexts &) = delete;
    EcdhContexts &operator=(const EcdhContexts &) = delete;

    // Must run before anything draws from mbedtls_ctr_drbg_random; it throws when the entropy
    // source fails.
    void seed(const char *personalisation, std::size_t length)
    {
        checkMbedtlsError(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                                reinterpret_cast<const unsigned char *>(personalisation),
                                                length),
                          "RNG seed");
    }

    // group is the curve, scalar the private key, point either our public key or the peer's, and
    // sharedX the agreement result.
    mbedtls_ecp_group group;
    mbedtls_mpi scalar;
    mbedtls_mpi sharedX;
    mbedtls_ecp_point point;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
};

// Writes a number as 32 big-endian bytes through a stack buffer that is zeroed
// afterwards.
QByteArray writeKeyBytes(const mbedtls_mpi &number, const char *step)
{
    // mbedtls_mpi_write_binary left-pads with zeros, so the value 1 becomes 31 zero bytes followed
    // by 0x01. A number that needs more than 32 bytes makes the call fail.
    unsigned char buffer[CtapCrypto::KeyLength];
    const int result = mbedtls_mpi_write_binary(&number, buffer, sizeof buffer);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), sizeof buffer);
    // Zeroised before the check, so the stack copy is cleared even when the check throws.
    mbedtls_platform_zeroize(buffer, sizeof buffer);
    checkMbedtlsError(result, step);
    return bytes;
}

QByteArray hkdfKey(const mbedtls_md_info_t *sha256, const QByteArray &sharedSecret,
                   const char *info, const char *step)
{
    // Both HKDF outputs use a 32-byte zero salt and a 32-byte output length. The info length comes
    // from qstrlen, so the terminating NUL is not included.
    const unsigned char salt[CtapCrypto::KeyLength] = {};
    unsigned char key[CtapCrypto::KeyLength];
    const int result = mbedtls_hkdf(sha256, salt, sizeof salt, bytesOf(sharedSecret),
                                    static_cast<std::size_t>(sharedSecret.size()),
                                    reinterpret_cast<const unsigned char *>(info), qstrlen(info),
                                    key, sizeof key);
    QByteArray bytes(reinterpret_cast<const char *>(key), sizeof key);
    mbedtls_platform_zeroize(key, sizeof key);
    checkMbedtlsError(result, step);
    return bytes;
}

// A null lookup means SHA-256 is not available in this mbedTLS build.
const mbedtls_md_info_t *sha256OrThrow()
{
    const mbedtls_md_info_t *sha256 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    if (!sha256)
        throw std::runtime_error("SHA256 not available");
    return sha256;
}

} // namespace

// Each field is zeroed in place, so copies that share its bytes are cleared too.
void EcdhKeyPair::wipe()
{
    CtapCrypto::wipe(privateKey);
    CtapCrypto::wipe(publicX);
    CtapCrypto::wipe(publicY);
}

EcdhKeyPair ctap2_ecdh()
{
    EcdhContexts contexts;
    // The length passed excludes the literal's terminating NUL (10 bytes, as asserted above).
    contexts.seed(KeyPairPersonalisation, sizeof KeyPairPersonalisation - 1);
    checkMbedtlsError(mbedtls_ecp_group_load(&contexts.group, MBEDTLS_ECP_DP_SECP256R1),
                      "Load P-256 curve");
    checkMbedtlsError(mbedtls_ecp_gen_keypair(&contexts.group, &contexts.scalar, &contexts.point,
                                              mbedtls_ctr_drbg_random, &contexts.drbg),
                      "Generate key pair");
    EcdhKeyPair keyPair;
    keyPair.privateKey = writeKeyBytes(contexts.scalar, "Extract private key");
    keyPair.publicX = writeKeyBytes(contexts.point.X, "Extract public key X");
    keyPair.publicY = writeKeyBytes(contexts.point.Y, "Extract public key Y");
    return keyPair;
}

QByteArray ctap2_ecdh_compute(const QByteArray &privateKey, const QByteArray &peerX,
                              const QByteArray &peerY)
{
    if (privateKey.size() != CtapCrypto::KeyLength || peerX.size() != CtapCrypto::KeyLength
        || peerY.size() != CtapCrypto::KeyLength)
        throw std::runtime_error("Invalid key sizes for ECDH");

    EcdhContexts contexts;
    contexts.seed(SharedSecretPersonalisation, sizeof SharedSecretPersonalisation - 1);
    checkMbedtlsError(mbedtls_ecp_group_load(&contexts.group, MBEDTLS_ECP_DP_SECP256R1),
                      "Load P-256 curve");
    // Checked so that a curve whose sizes are still zero is rejected before any key is read into
    // it.
    if (contexts.group.pbits == 0 || contexts.group.nbits == 0)
        throw std::runtime_error("Group parameters not loaded (pbits or nbits is zero)");

    // The size check above guarantees each read takes exactly 32 bytes.
    checkMbedtlsError(mbedtls_mpi_read_binary(&contexts.scalar, bytesOf(privateKey),
                                              CtapCrypto::KeyLength),
                      "Set private key");
    // Rejects a private scalar outside the curve's valid range before it is used.
    checkMbedtlsError(mbedtls_ecp_check_privkey(&contexts.group, &contexts.scalar),
                      "Check private key");
    checkMbedtlsError(mbedtls_mpi_read_binary(&contexts.point.X, bytesOf(peerX), CtapCrypto::KeyLength),
                      "Set peer public key X");
    checkMbedtlsError(mbedtls_mpi_read_binary(&contexts.point.Y, bytesOf(peerY), CtapCrypto::KeyLength),
                      "Set peer public key Y");
    // Z = 1 marks affine coordinates, which mbedtls_ecp_check_pubkey needs before it accepts the
    // point as lying on the curve.
    checkMbedtlsError(mbedtls_mpi_lset(&contexts.point.Z, 1), "Set peer public key Z");
    checkMbedtlsError(mbedtls_ecp_check_pubkey(&contexts.group, &contexts.point),
                      "Check peer public key");
    // The DRBG is passed as the RNG for mbedTLS's side-channel countermeasures in the scalar
    // multiplication.
    checkMbedtlsError(mbedtls_ecdh_compute_shared(&contexts.group, &contexts.sharedX,
                                                  &contexts.point, &contexts.scalar,
                                                  mbedtls_ctr_drbg_random, &contexts.drbg),
                      "Compute shared secret");
    // Only the x-coordinate of the product is kept, written as 32 bytes.
    return writeKeyBytes(contexts.sharedX, "Extract shared secret");
}

namespace CtapCrypto {

QByteArray deriveKeys(const QByteArray &sharedSecret, int protocol)
{
    const mbedtls_md_info_t *sha256 = sha256OrThrow();
    // Only protocol 1 takes this branch; 2 and every other value go through HKDF.
    if (protocol == 1) {
        unsigned char digest[KeyLength];
        const int result = mbedtls_md(sha256, bytesOf(sharedSecret),
                                      static_cast<std::size_t>(sharedSecret.size()), digest);
        QByteArray key(reinterpret_cast<const char *>(digest), sizeof digest);
        mbedtls_platform_zeroize(digest, sizeof digest);
        checkMbedtlsError(result, "SHA-256 key derivation");
        // The same digest serves as both halves: 32 + 32 = 64 bytes.
        return key + key;
    }
    QByteArray hmacKey = hkdfKey(sha256, sharedSecret, "CTAP2 HMAC key", "HKDF HMAC key derivation");
    QByteArray aesKey = hkdfKey(sha256, sharedSecret, "CTAP2 AES key", "HKDF AES key derivation");
    // Bytes 0-31 are the HMAC key and bytes 32-63 the AES key. The locals are wiped once they are
    // concatenated.
    QByteArray keys = hmacKey + aesKey;
    wipe(hmacKey);
    wipe(aesKey);
    return keys;
}

QByteArray decrypt(const QByteArray &ciphertext, const QByteArray &aesKey)
{
    if (aesKey.size() != KeyLength)
        throw std::runtime_error("AES key must be 32 bytes");
    if (ciphertext.size() < IvLength)
        throw std::runtime_error("Invalid encrypted token size (must be at least 16 bytes)");

    // Frees the AES context on every way out, including when a later step throws.
    struct AesContext
    {
        AesContext() { mbedtls_aes_init(&aes); }
        ~AesContext() { mbedtls_aes_free(&aes); }
        mbedtls_aes_context aes;
    } context;
    // KeyLength * 8 = 256-bit AES key.
    checkMbedtlsError(mbedtls_aes_setkey_dec(&context.aes, bytesOf(aesKey), KeyLength * 8),
                      "Set AES key");

    unsigned char iv[IvLength] = {};
    QByteArray body = ciphertext;
    // A 48-byte input splits into a 16-byte IV and a 32-byte body. A 32-byte or 64-byte input
    // keeps the zero IV, while 20 bytes fails both tests and throws.
    if (ciphertext.size() == Protocol2TokenLength) {
        memcpy(iv, ciphertext.constData(), IvLength);
        body = ciphertext.mid(IvLength);
    } else if (ciphertext.size() != PlainTokenLength && ciphertext.size() % IvLength != 0) {
        throw std::runtime_error("Invalid encrypted token size (must be 32, 48, or multiple of 16)");
    }

    // The CBC call needs a body that is a multiple of 16 bytes, and it updates iv in place as it
    // goes.
    QByteArray plaintext(body.size(), Qt::Uninitialized);
    checkMbedtlsError(mbedtls_aes_crypt_cbc(&context.aes, MBEDTLS_AES_DECRYPT,
                                            static_cast<std::size_t>(body.size()), iv, bytesOf(body),
                                            reinterpret_cast<unsigned char *>(plaintext.data())),
                      "AES-CBC decrypt");

    // Longer tokens may carry block padding; its byte values are not checked.
    if (ciphertext.size() != Protocol2TokenLength && ciphertext.size() != PlainTokenLength
        && !plaintext.isEmpty()) {
        // With a 64-byte input whose last plain byte is 4, four bytes are zeroed and chopped,
        // leaving 60. A last byte of 0 or above 16 removes nothing.
        const auto padding = static_cast<quint8>(plaintext.back());
        if (padding >= 1 && padding <= IvLength) {
            mbedtls_platform_zeroize(plaintext.data() + plaintext.size() - padding, padding);
            plaintext.chop(padding);
        }
    }
    return plaintext;
}

QByteArray pinUvAuthParam(const QByteArray &pinUvAuthToken, const QByteArray &message, int protocol)
{
    const QByteArray mac = QCrypto::HMACSign(pinUvAuthToken, message);
    // Protocol 1 keeps the first 16 bytes of the MAC; every other value returns it whole.
    return protocol == 1 ? mac.left(16) : mac;
}

// Header (5, 5) opens a five-entry map. encodeNegative(n) writes -1 - n, so the entries are 1:2,
// 3:-25, -1:1, -2:x and -3:y. That is 1 + 2 + 3 + 2 + 35 + 35 = 78 bytes; -25 takes two bytes
// because its argument 24 needs a following byte.
QByteArray encodeCosePublicKey(const EcdhKeyPair &keyPair)
{
    // Written entry by entry: the keys 1, 3, -1, -2, -3 are the CTAP canonical
    // order, which the sorted integer map would not give.
    return CtapCbor::encodeHeader(5, 5)
         + CtapCbor::encodeUnsigned(1) + CtapCbor::encodeUnsigned(2)
         + CtapCbor::encodeUnsigned(3) + CtapCbor::encodeNegative(24)
         + CtapCbor::encodeNegative(0) + CtapCbor::encodeUnsigned(1)
         + CtapCbor::encodeNegative(1) + CtapCbor::encodeByteString(keyPair.publicX)
         + CtapCbor::encodeNegative(2) + CtapCbor::encodeByteString(keyPair.publicY);
}

bool extractCosePublicKey(const QByteArray &coseKey, QByteArray &x, QByteArray &y)
{
    CtapCbor::DecodedMap map;
    int position = 0;
    // Only a map at the start of coseKey is read; any bytes after it are ignored.
    if (!CtapCbor::decodeMap(coseKey, position, map)) {
        SPDLOG_ERROR("Failed to decode COSE key CBOR");
        return false;
    }
    if (!map.contains(-2)) {
        SPDLOG_ERROR("COSE key missing X coordinate (key -2)");
        return false;
    }
    // x is written before y is looked up, so on a false return x may already hold a value.
    x = map.value(-2).toByteArray();
    if (!map.contains(-3)) {
        SPDLOG_ERROR("COSE key missing Y coordinate (key -3)");
        return false;
    }
    y = map.value(-3).toByteArray();
    // A coordinate that is not a 32-byte byte string fails this size test.
    if (x.size() == KeyLength && y.size() == KeyLength)
        return true;
    SPDLOG_ERROR("Invalid coordinate sizes - X: {}, Y: {}", x.size(), y.size());
    return false;
}

void wipe(QByteArray &secret)
{
    // Bytes that live in read-only storage (raw data, literals) are left alone;
    // they were never a secret of ours.
    if (!secret.isEmpty() && secret.data_ptr().isMutable())
        mbedtls_platform_zeroize(const_cast<char *>(secret.constData()),
                                 static_cast<std::size_t>(secret.size()));
    // Releases this array's reference once its bytes are zeroed.
    secret.clear();
}

} // namespace CtapCrypto
