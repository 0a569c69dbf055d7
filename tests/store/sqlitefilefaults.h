#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

// What the store tests do to an SQLite file from outside the program, and
// how they read it: through the sqlite3 tool, which judges the file on its own.

// What the sqlite3 shell prints for the statement on the file at path.
inline QString sqliteShell(const QString &path, const QString &statement)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, statement});
    sqlite.waitForFinished();
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// Overwrites the bytes at offset of the file under open connections, and
// moves the file's change counter on, as another writer would: the
// connections read the file again instead of their cached pages.
inline bool damageUnderConnection(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        return false;
    QByteArray counter(4, '\0');
    if (!file.seek(24) || file.read(counter.data(), 4) != 4)
        return false;
    counter[3] = char(counter[3] + 1);
    return file.seek(24) && file.write(counter) == 4;
}

// The file permission checks of an ordinary user for this thread while the
// object lives: the tests may run as root, whose capabilities pass them.
class OrdinaryPermissions
{
public:
    OrdinaryPermissions()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_held = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_held)
            return;
        __user_cap_data_struct reduced[2];
        std::copy(std::begin(m_saved), std::end(m_saved), std::begin(reduced));
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~OrdinaryPermissions()
    {
        if (m_held)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    OrdinaryPermissions(const OrdinaryPermissions &) = delete;
    OrdinaryPermissions &operator=(const OrdinaryPermissions &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_held = false;
};
