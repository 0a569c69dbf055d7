// The bundle update's version order: version texts from the release
// service's manifests and from the ring's GetInfo answer, and the company
// data of its advertisement. Input: two texts separated by the first zero
// byte; the whole input is also read as company data. Aborts when the order
// is not total on dotted numbers or a decoded applet version is no BCD pair.
#include "controllers/bundleversionorder.h"
#include "fuzzsupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString a = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString b = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));

    const bool forward = dottedVersionAtLeast(a, b);
    const bool backward = dottedVersionAtLeast(b, a);
    const auto left = majorMinorNumbers(a);
    const auto right = majorMinorNumbers(b);
    // Two dotted numbers are always ordered one way or the other.
    if (left && right && !forward && !backward)
        std::abort();
    if (left && !dottedVersionAtLeast(a, a))
        std::abort();
    (void)isThreePartVersion(a);
    if (const auto applet = advertisedAppletVersion(input)) {
        if (applet->first < 0 || applet->first > 9 || applet->second < 0 || applet->second > 9)
            std::abort();
    }
    return 0;
}
