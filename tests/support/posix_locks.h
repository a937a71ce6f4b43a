#pragma once
// The POSIX locks this process holds on a file, as the kernel lists them in /proc/locks:
// one line each (kind, access, range), sorted, so a lock that went missing shows.

#include <QString>
#include <QStringList>

namespace testing_support {

QStringList LocksHeldOn(const QString& path);

// The locks on a database file and on its -shm together.
QStringList DatabaseLocksHeld(const QString& databaseFile);

}  // namespace testing_support
