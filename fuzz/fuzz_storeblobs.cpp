// Stored QVariant blobs as read from the store file. Input: one byte choosing
// the type the key holds (its default value), then the blob. Any blob may
// read as absent; none may crash.
#include "fuzzsupport.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::array<QVariant, 7> defaults{QVariant(), QVariant(true), QVariant(1), QVariant(QStringLiteral("x")),
                                                  QVariant(QStringList()), QVariant(QVariantList()),
                                                  QVariant(QVariantMap())};
    fuzzsupport::MemoryStore store;
    const QString key = QStringLiteral("prefs.value");
    store.saveSettings(key, fuzzsupport::bytes(data + 1, size - 1));
    const QVariant value = store.queryVariant(key, defaults[data[0] % defaults.size()]);
    (void)value.toString();
    return 0;
}
