// The user copy of the tutorial text index ("tutorial_index.json") as an
// index loads it. Any file may be refused (and then seeded; here the seed is
// missing); none may crash, and an index that loads is written and read back
// with the same entries.
#include "fuzzsupport.h"
#include "models/tutorialindex.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzsupport::silenceLogs(), true);
    (void)quiet;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tutorial_index.json"));
    const QString noSeed = dir.filePath(QStringLiteral("no-seed.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(fuzzsupport::bytes(data, size));
    }
    TutorialIndex index(path, noSeed, nullptr);
    if (index.entries().isEmpty())
        return 0;
    index.sync();
    const TutorialIndex again(path, noSeed, nullptr);
    if (again.entries().keys() != index.entries().keys())
        __builtin_trap();
    for (auto entry = index.entries().cbegin(); entry != index.entries().cend(); ++entry) {
        const TutorialIndex::Entry &back = again.entries().value(entry.key());
        if (back.contents != entry->contents || back.timeStamp != entry->timeStamp)
            __builtin_trap();
    }
    return 0;
}
