#pragma once
// Whether a folder lies on a network file system. SQLite's WAL keeps its index in shared
// memory, which computers sharing a network folder do not share, and file locks over
// NFS or SMB are unreliable: the embedded file there is used without WAL, and several
// stations belong on the database server.

#include <QString>
#include <functional>

namespace data {

// Decides from statfs's f_type and, for FUSE, the mount's type in /proc/self/mountinfo
// ("fuseblk", "fuse.sshfs"). FUSE counts as a network mount unless it is a local disk's
// (fuseblk) or a known local overlay: being wrong there only costs WAL.
bool IsNetworkFileSystemType(quint64 fsType, const QString& mountType);

// The type of the mount that holds path, from mountinfo's text: the longest mount point
// that contains path, the later of two on the same point.
QString MountTypeOf(const QString& path, const QString& mountInfo);

// Whether the folder (or file) at path lies on a network file system.
bool IsOnNetworkFileSystem(const QString& path);

// Tests replace the probe; an empty function puts the real one back.
void SetNetworkFolderProbeForTesting(std::function<bool(const QString&)> probe);

// What the staff are told whenever a disk has no room left, in one wording everywhere:
// the folder (the one of a file given) whose disk to free.
QString DiskFullText(const QString& path);
// The same words for a place that is no folder here (a database server).
QString DiskFullTextNamed(const QString& place);
// Whether an errno value means that no room is left: ENOSPC, or EDQUOT (the account's quota).
bool IsOutOfSpaceError(int error);
// Whether the file system that holds path has next to no room left for this account (space
// or file entries), as after a write that failed for it. Only a hint for a failure whose
// own words do not say (SQLite's shared memory reports a full disk as an I/O error).
bool FolderOutOfSpace(const QString& path);

}  // namespace data
