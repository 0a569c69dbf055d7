// Feeds arbitrary bytes, as the ring could answer a credential-management
// request, to every reader of the credential-management sequence.
#include "credentialsequence.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    // The status byte comes first; the readers start after it.
    const QByteArray answer = QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto info = CredentialSequence::readInfo(answer); info && info->pinUvAuthProtocols) {
        const quint8 protocol = CredentialSequence::chooseProtocol(*info->pinUvAuthProtocols, 2);
        if (protocol != 1 && protocol != 2)
            std::abort();
    }
    if (const auto key = CredentialSequence::readKeyAgreement(answer); key && !key->x.isEmpty()) {
        if (key->x.size() != 32 || key->y.size() != 32)
            std::abort();
    }
    bool present = false;
    CredentialSequence::readEncryptedToken(answer, present);
    if (auto rp = CredentialSequence::readRp(answer)) {
        if (CredentialSequence::completeRp(*rp) && (rp->rpId.isEmpty() || rp->rpIdHash.isEmpty()))
            std::abort();
    }
    CredentialSequence::readCredential(answer);
    return 0;
}
