/*
 * Sets up the virtual ring's default protocol state and keeps its clock and stored log. The
 * constructor fills in component versions, the offered packages with their versions, a random
 * 32-byte setup key, a starting clock and a default grant check. The clock is a base value plus
 * the whole seconds elapsed since it was last set. The log helpers count and build the byte log
 * that goes out in 512-byte blocks.
 */
#include "ringprotocolstate.h"

#include <QRandomGenerator>

namespace vaxon::sim {

RingProtocolState::RingProtocolState()
{
    components = {
        {1, 1, 6, 2, 1u},  // application firmware
        {1, 2, 2, 0, 4u},  // bootloader
        {2, 1, 2, 1, std::nullopt}, // secure-element applet
    };
    packages = {{2, 1}, {12, 1}, {15, 1}, {16, 3}, {19, 1}, {20, 2}, {22, 2}, {24, 1}, {25, 1}, {29, 1}};
    setupKey.resize(32);
    // Eight 32-bit random words fill exactly the 32 bytes reserved above.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(setupKey.data()), 8);
    setUtcTime(1700000000);
    // A grant passes only if its whole fixed-size nonce equals the challenge's nonce and it
    // carries a non-empty ciphertext.
    grantVerifier = [](const commonDataTypes_AesGcmEncrypted &challenge, const commonDataTypes_AesGcmEncrypted &grant) {
        return std::equal(std::begin(challenge.nonce), std::end(challenge.nonce), std::begin(grant.nonce))
               && grant.has_ciphertext && grant.ciphertext.length > 0;
    };
}

uint64_t RingProtocolState::utcTime() const
{
    // Dividing the elapsed milliseconds by 1000 truncates, so a base of 1700000000 with 2500 ms
    // elapsed reads 1700000002.
    return clockBase + static_cast<uint64_t>(clockRunning.elapsed() / 1000);
}

void RingProtocolState::setUtcTime(uint64_t seconds)
{
    clockBase = seconds;
    clockRunning.start();
}

int RingProtocolState::remainingLogBlocks() const
{
    // Bytes already sent count only while a transfer is active; the remainder rounds up to blocks,
    // so 1000 bytes gives (1000+511)/512 = 2.
    const int remaining = static_cast<int>(logData.size()) - (logTransferActive ? logTransferPosition : 0);
    return remaining <= 0 ? 0 : (remaining + 511) / 512;
}

void RingProtocolState::fillLog(int blocks)
{
    logData.clear();
    // Any transfer under way is ended, so the count starts again from the whole new log.
    logTransferActive = false;
    logTransferPosition = 0;
    constexpr int RecordsPerBlock = 512 / 32;
    for (int i = 0; i < blocks * RecordsPerBlock; ++i) {
        const quint32 seconds = 1700000000u + quint32(i);
        for (int b = 0; b < 4; ++b)
            logData.append(char((seconds >> (8 * b)) & 0xff));
        logData.append(char(i % 4)); // level
        // The 31-character text is cut to 26, which makes each record 4+1+1+26 = 32 bytes.
        const QByteArray message = QStringLiteral("event %1 of the ring log...").arg(i, 6, 10, QLatin1Char('0')).toLatin1().left(26);
        logData.append(char(message.size()));
        logData.append(message);
    }
}

} // namespace vaxon::sim
