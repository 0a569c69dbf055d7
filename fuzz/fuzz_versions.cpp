// Version texts from the ring (Device Information), from release metadata and
// from advertisements: parsing, normalising and comparing. Input: two texts
// separated by the first zero byte.
#include "fuzzsupport.h"
#include "semanticversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray first = split < 0 ? input : input.left(split);
    const QByteArray second = split < 0 ? QByteArray() : input.mid(split + 1);

    const vaxon::SemanticVersion a(first);
    const vaxon::SemanticVersion b(second);
    (void)(a < b);
    (void)(a == b);
    (void)fmt::format("{}", a);
    const QString textA = QString::fromUtf8(first);
    const QString textB = QString::fromUtf8(second);
    (void)normalizeVersion(textA);
    (void)parseSemanticVersion(textA);
    (void)compareVersions(textA, textB);
    (void)isVersionAtLeast(textA, textB);
    (void)parseDotlessVersion(textA);
    (void)toMajorMinorVersion(textA);
    return 0;
}
