/*
 * Reads /proc/locks and keeps the entries this process holds on one file, found by its inode.
 * LocksHeldOn shapes each entry as its class, kind and access followed by the range's start and
 * end, sorted so that two lists compare line by line. DatabaseLocksHeld joins the locks on a
 * database file with those on its -shm file.
 */
#include "support/posix_locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace testing_support {

QStringList LocksHeldOn(const QString& path) {
    struct stat st;
    // A path that cannot be stat-ed yields an empty list.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    const QString inode = QStringLiteral(":%1").arg(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    // The "?" keeps an unreadable /proc/locks apart from holding no locks.
    if (!locks.open(QIODevice::ReadOnly)) return {QStringLiteral("?")};
    QStringList held;
    for (const QByteArray& raw : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(raw).simplified().split(QLatin1Char(' '));
        // "1: POSIX ADVISORY READ 1234 fd:01:5678 128 128"; waiters carry a "->" first.
        if (fields.size() < 8 || fields[1] == QLatin1String("->")) continue;
        // The leading colon in inode stops inode 78 from matching a field ending in 5678.
        if (fields[4].toLongLong() != ::getpid() || !fields[5].endsWith(inode)) continue;
        held << QStringList(fields.mid(1, 3) + fields.mid(6, 2)).join(QLatin1Char(' '));
    }
    held.sort();
    return held;
}

QStringList DatabaseLocksHeld(const QString& databaseFile) {
    return LocksHeldOn(databaseFile) + LocksHeldOn(databaseFile + QStringLiteral("-shm"));
}

}  // namespace testing_support
