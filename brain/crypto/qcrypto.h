#pragma once

#include <QByteArray>

namespace QCrypto {

// n bytes from the calling thread's HMAC-DRBG. Throws std::runtime_error
// "Could not randomize buffer" (logged) when the generator refuses, e.g. for
// more than 1024 bytes at once.
QByteArray randomBytes(int n);

} // namespace QCrypto
