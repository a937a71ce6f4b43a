/*
 * Answers two questions about a place on disk: does it lie on a network file system, and has its
 * disk run out of room. IsOnNetworkFileSystem resolves the folder, reads statfs's f_type, and only
 * for FUSE reads /proc/self/mountinfo, where MountTypeOf picks the mount's type for
 * IsNetworkFileSystemType to check against known local FUSE types. A process-wide probe set
 * through SetNetworkFolderProbeForTesting replaces that whole check while it is non-empty. The
 * disk-full helpers give one wording for the message and a statvfs guess at whether space or file
 * entries are gone.
 */
#include "data/file_system.h"

#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

namespace data {
namespace {

// From linux/magic.h and the file systems' own headers.
constexpr quint64 kNfs = 0x6969;
constexpr quint64 kSmb = 0x517B;
constexpr quint64 kCifs = 0xFF534D42;
constexpr quint64 kSmb2 = 0xFE534D42;
constexpr quint64 kFuse = 0x65735546;
constexpr quint64 kCoda = 0x73757245;
constexpr quint64 kNcp = 0x564C;
constexpr quint64 kAfs = 0x5346414F;
constexpr quint64 kKafs = 0x6B414653;
constexpr quint64 kV9fs = 0x01021997;
constexpr quint64 kCeph = 0x00C36400;
constexpr quint64 kOcfs2 = 0x7461636F;
constexpr quint64 kGfs2 = 0x01161970;
constexpr quint64 kLustre = 0x0BD00BD0;
constexpr quint64 kOrangeFs = 0x20030528;

// A function-local static, empty until a test sets it; IsOnNetworkFileSystem and the setter share
// this one instance.
std::function<bool(const QString&)>& Probe() {
    static std::function<bool(const QString&)> probe;
    return probe;
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
QString UnescapeMountPath(const QString& field) {
    QByteArray bytes = field.toUtf8();
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        // Only a backslash followed by three characters, the first of them 0 to 3, is decoded, so
        // the value stays within one byte: "\040" becomes a blank. If toInt fails on the three, as
        // on "\04x", the backslash is copied as it is.
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] >= '0' &&
            bytes[i + 1] <= '3') {
            bool ok = false;
            const int value = bytes.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += bytes[i];
    }
    // The decoded bytes are read as UTF-8 only after the escapes are undone, so a multibyte name
    // comes out whole.
    return QString::fromUtf8(out);
}

bool Contains(const QString& mountPoint, const QString& path) {
    // The slash check keeps "/mnt/a" from holding "/mnt/ab"; root needs its own case because "/"
    // plus "/" would match nothing.
    if (mountPoint == QLatin1String("/")) return true;
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

}  // namespace

bool IsNetworkFileSystemType(quint64 fsType, const QString& mountType) {
    switch (fsType) {
        case kNfs:
        case kSmb:
        case kCifs:
        case kSmb2:
        case kCoda:
        case kNcp:
        case kAfs:
        case kKafs:
        case kV9fs:
        case kCeph:
        case kOcfs2:
        case kGfs2:
        case kLustre:
        case kOrangeFs:
            return true;
        case kFuse:
            break;
        default:
            // A type that is neither a network one nor FUSE counts as local; only FUSE goes on to
            // the mount-type check.
            return false;
    }
    static const QStringList local = {
        QStringLiteral("fuseblk"),         QStringLiteral("fuse.lxcfs"),
        QStringLiteral("fuse.mergerfs"),   QStringLiteral("fuse.bindfs"),
        QStringLiteral("fuse.encfs"),      QStringLiteral("fuse.gocryptfs"),
        QStringLiteral("fuse.squashfuse"), QStringLiteral("fuse.fuse-overlayfs"),
    };
    // An empty mountType, from unreadable mountinfo or no matching line, is not in the list, so
    // such a FUSE mount counts as network.
    return !local.contains(mountType);
}

QString MountTypeOf(const QString& path, const QString& mountInfo) {
    QString best;
    qsizetype bestLength = -1;
    for (const QString& line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // id parent major:minor root mount-point options [optional...] - type source options
        const QStringList fields = line.split(QLatin1Char(' '));
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        // A line is skipped unless the "-" separator comes after the five fixed fields and is
        // followed by a field; the mount type is that field.
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size()) continue;
        const QString mountPoint = UnescapeMountPath(fields[4]);
        // Only a shorter mount point is skipped, so one of equal length replaces the earlier match
        // and the later line wins.
        if (!Contains(mountPoint, path) || mountPoint.size() < bestLength) continue;
        bestLength = mountPoint.size();
        best = fields[dash + 1];
    }
    return best;
}

bool IsOnNetworkFileSystem(const QString& path) {
    // A probe set by a test answers for the file system.
    if (Probe()) return Probe()(path);
    QFileInfo info(path);
    // The file may not exist yet: its folder decides.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the unresolved path is then
    // handed to statfs.
    if (canonical.isEmpty()) canonical = folder;
    struct statfs fs {};
    // A folder that statfs cannot examine counts as local.
    if (::statfs(QFile::encodeName(canonical).constData(), &fs) != 0) return false;
    // f_type's width and sign vary; keeping its low 32 bits lets values such as 0xFF534D42 compare
    // with the constants.
    const quint64 type = quint64(fs.f_type) & 0xFFFFFFFFu;
    QString mountType;
    if (type == kFuse) {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        // A procfs file reports no size: read it to the end.
        if (mounts.open(QIODevice::ReadOnly))
            mountType = MountTypeOf(canonical, QString::fromUtf8(mounts.readAll()));
    }
    return IsNetworkFileSystemType(type, mountType);
}

void SetNetworkFolderProbeForTesting(std::function<bool(const QString&)> probe) {
    Probe() = std::move(probe);
}

namespace {

// The folder a path names: itself when it is one, else the folder it is in.
QString FolderOf(const QString& path) {
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

}  // namespace

QString DiskFullText(const QString& path) { return DiskFullTextNamed(FolderOf(path)); }

QString DiskFullTextNamed(const QString& place) {
    return QStringLiteral("磁盘已满: %1 所在的磁盘没有剩余空间").arg(place);
}

bool IsOutOfSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

bool FolderOutOfSpace(const QString& path) {
    struct statvfs fs {};
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
    // Less than a megabyte is less than SQLite's journal and shared memory need to grow;
    // root may still write into the blocks kept back for it.
    constexpr unsigned long long kLittle = 1024 * 1024;
    // Root counts the blocks kept back for it (f_bfree); other accounts count only f_bavail. With
    // 4096-byte blocks, 200 free blocks make 819200 bytes, under a megabyte, so the disk counts as
    // full.
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const bool noSpace = blocks * fs.f_frsize < kLittle;
    // An f_files of zero gives no entry count to judge by, and then only space decides.
    const bool noEntries = fs.f_files > 0 && (::geteuid() == 0 ? fs.f_ffree : fs.f_favail) == 0;
    return noSpace || noEntries;
}

}  // namespace data
