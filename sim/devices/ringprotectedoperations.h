#pragma once

// The virtual ring's half of protected operations: it seals its authorisation
// requests and lifecycle notifications with AES-GCM under the key it shares
// with the protected-operations service, and accepts a grant only when it
// opens under that key and answers the very request the ring made.

#include "services/popscipher.h"

#include <QString>

#include "unifiedProtocol.pb.h"

namespace vaxon::sim {

struct RingProtocolState;

class RingProtectedOperations
{
public:
    explicit RingProtectedOperations(QString serial, QByteArray key = PopsCipher::defaultKey());

    // Makes the ring's state use this object for its requests and grant checks.
    void install(RingProtocolState &state);

    commonDataTypes_AesGcmEncrypted makeRequest(int package) const;
    bool acceptsGrant(const commonDataTypes_AesGcmEncrypted &request,
                      const commonDataTypes_AesGcmEncrypted &grant) const;
    // A sealed lifecycle notification carrying the event text.
    commonDataTypes_AesGcmEncrypted makeNotification(const QString &event) const;

    // Grants refused so far (not authentic, or not for the request made).
    int refusedGrants() const { return *m_refused; }

    static SealedBlock toSealed(const commonDataTypes_AesGcmEncrypted &block);
    static commonDataTypes_AesGcmEncrypted fromSealed(const SealedBlock &block);

private:
    QString m_serial;
    PopsCipher m_cipher;
    std::shared_ptr<int> m_refused = std::make_shared<int>(0);
};

} // namespace vaxon::sim
