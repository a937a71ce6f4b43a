#include "images/preview_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/file_names.h"
#include "images/fitting.h"
#include "images/log.h"
#include "images/thumbnail.h"

namespace images {
namespace {

// A full store is counted again from the folder this often, for the previews another process
// sharing it wrote or dropped meanwhile.
constexpr auto kRecountEvery = std::chrono::seconds(60);
// Good enough for a television a few metres away, a few hundred kilobytes for 1080p.
constexpr int kQuality = 85;
// The largest screen a store is fitted to; anything larger in the recorded file is damage.
constexpr int kMaxScreenSide = 16384;
constexpr char kScreenFile[] = "screen.txt";
constexpr char kSuffix[] = ".jpg";
// The comment right after the start of image: "verimond-preview W H OW OH KEY", the
// preview's size and the photo's, so a find never decodes the preview nor reads the photo,
// and the key it was made for, so a preview copied or linked over another is not taken for
// it. Earlier previews lack the key: they are made again.
constexpr char kCommentTag[] = "verimond-preview";
constexpr int kHeadBytes = 160;

// What the key needs to know of a photo: its stat, never its bytes.
struct PhotoStat {
    QString path;  // absolute
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const PhotoStat& other) const {
        return path == other.path && size == other.size && mtimeNs == other.mtimeNs;
    }
};

std::optional<PhotoStat> StatPhoto(const QString& photo) {
    const QString path = QFileInfo(photo).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return PhotoStat{path, qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

QString KeyOf(const PhotoStat& photo, Orientation orientation, QSize screen) {
    QByteArray parts = photo.path.toUtf8();
    parts += '\n' + QByteArray::number(photo.size) + '\n' + QByteArray::number(photo.mtimeNs) +
             '\n' + (orientation == Orientation::AsTaken ? "taken" : "stored") + '\n' +
             QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height());
    return QString::fromLatin1(QCryptographicHash::hash(parts, QCryptographicHash::Sha1).toHex());
}

struct PreviewHead {
    enum State {
        Intact,
        Damaged,  // cut short, overwritten, not ours
        Foreign,  // intact, but made for another key: a copy or link of another photo's
        Unkeyed,  // an earlier release's, without its key
    } state = Damaged;
    QSize size;
    QSize originalSize;
    qint64 bytes = 0;
};

// What the file under key holds: an intact preview has our comment with that key at its head
// and the end-of-image marker at its end (a file cut short, overwritten or not ours has not
// both).
PreviewHead ReadHead(const QString& file, const QString& key) {
    PreviewHead read;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return read;
    const qint64 bytes = f.size();
    const QByteArray head = f.read(kHeadBytes);
    if (bytes <= head.size() || head.size() < 6) return read;
    const auto byte = [&](int i) { return static_cast<unsigned char>(head[i]); };
    if (byte(0) != 0xFF || byte(1) != 0xD8 || byte(2) != 0xFF || byte(3) != 0xFE) return read;
    const int length = (byte(4) << 8) | byte(5);
    if (length < 2 || 4 + length > head.size()) return read;
    const QList<QByteArray> words = head.mid(6, length - 2).split(' ');
    if (words.isEmpty() || words[0] != kCommentTag) return read;
    if (words.size() == 5) {
        read.state = PreviewHead::Unkeyed;
        return read;
    }
    if (words.size() != 6) return read;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = words[i + 1].toInt(&ok);
        if (!ok || values[i] <= 0 || values[i] > kMaxPicturePixels) return read;
    }
    if (!f.seek(bytes - 2) || f.read(2) != QByteArray("\xFF\xD9", 2)) return read;
    if (words[5] != key.toLatin1()) {
        read.state = PreviewHead::Foreign;
        return read;
    }
    read.state = PreviewHead::Intact;
    read.size = QSize(values[0], values[1]);
    read.originalSize = QSize(values[2], values[3]);
    read.bytes = bytes;
    return read;
}

// Why a file under a preview's name is not used, for the log; Damaged and Foreign are worth
// a warning, a preview of an earlier release is simply made again.
void LogUnused(const PreviewHead& head, const QString& file, const char* what) {
    if (head.state == PreviewHead::Unkeyed)
        qCDebug(lcImages) << "Preview without its key" << what << file;
    else if (head.state == PreviewHead::Foreign)
        qCWarning(lcImages) << "Preview of another photo" << what << file;
    else
        qCWarning(lcImages) << "Damaged preview" << what << file;
}

// Marks a preview as shown now: the budget drops the oldest modification times first.
void Touch(const QString& file) {
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), nullptr, 0);
}

// The JPEG of picture (RGB32) with the comment carrying the sizes and the key right after
// its SOI.
QByteArray Encode(const QImage& picture, QSize originalSize, const QString& key, QString* error) {
    tjhandle compressor = tjInitCompress();
    if (!compressor) {
        *error = QString::fromLocal8Bit(tjGetErrorStr2(nullptr));
        return QByteArray();
    }
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int failed = tjCompress2(compressor, picture.constBits(), picture.width(),
                                   static_cast<int>(picture.bytesPerLine()), picture.height(),
                                   TJPF_BGRX, &out, &outSize, TJSAMP_420, kQuality, TJFLAG_FASTDCT);
    QByteArray jpeg;
    if (failed || outSize < 4) {
        *error = QString::fromLocal8Bit(tjGetErrorStr2(compressor));
    } else {
        const QByteArray comment =
            QByteArray(kCommentTag) + ' ' + QByteArray::number(picture.width()) + ' ' +
            QByteArray::number(picture.height()) + ' ' + QByteArray::number(originalSize.width()) +
            ' ' + QByteArray::number(originalSize.height()) + ' ' + key.toLatin1();
        const int length = static_cast<int>(comment.size()) + 2;
        jpeg.reserve(static_cast<qsizetype>(outSize) + length + 2);
        jpeg.append(reinterpret_cast<const char*>(out), 2);  // SOI
        jpeg.append(char(0xFF)).append(char(0xFE));
        jpeg.append(char(length >> 8)).append(char(length & 0xFF)).append(comment);
        jpeg.append(reinterpret_cast<const char*>(out) + 2, static_cast<qsizetype>(outSize) - 2);
    }
    tjFree(out);
    tjDestroy(compressor);
    return jpeg;
}

// The modes of the store's folders and files: those of the database's, by the runtime
// folder the store lies in, so a folder shared through its group shares its previews too.
data::DataFileModes ModesFor(const QString& storeFolder) {
    return data::DataFileModesFor(QFileInfo(storeFolder).absolutePath());
}

// Makes folder (and what is missing above it) with the modes; a folder of ours that is
// there is given them. 0, or the errno of the failure with *refused, the folder that could
// not be written into.
int MakeFolder(const QString& folder, const data::DataFileModes& modes, QString* refused) {
    const QByteArray name = QFile::encodeName(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    if (::mkdir(name.constData(), modes.folder & 0777) != 0) {
        int error = errno;
        if (error == ENOENT && parent != folder) {
            if (const int failed = MakeFolder(parent, modes, refused)) return failed;
            error = ::mkdir(name.constData(), modes.folder & 0777) == 0 ? 0 : errno;
        }
        if (error != 0 && error != EEXIST) {
            *refused = parent;
            return error;
        }
    }
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *refused = parent;
        return ENOTDIR;
    }
    data::FitDataFolderMode(folder, modes);
    return 0;
}

struct WriteFailure {
    QString error;        // for the log
    int errorNumber = 0;  // errno
    QString folder;       // the folder that could not be written into
};

// Writes data under a temporary name beside file and renames it, so that no reader ever
// finds half a preview. The folder the file goes into is folders.back(), made as needed one
// after the other.
bool WriteWhole(const QString& file, const QStringList& folders, const data::DataFileModes& modes,
                const QByteArray& data, WriteFailure* failure) {
    static std::atomic<int> counter{0};
    const QFileInfo info(file);
    const auto failed = [&](int errorNumber, const QString& what) {
        failure->errorNumber = errorNumber;
        failure->error =
            what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
        if (failure->folder.isEmpty()) failure->folder = info.path();
        return false;
    };
    for (const QString& folder : folders)
        if (const int made = MakeFolder(folder, modes, &failure->folder))
            return failed(made, QStringLiteral("cannot make ") + folder);
    const QString temporary = info.path() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                              QLatin1Char('.') + QString::number(::getpid()) + QLatin1Char('.') +
                              QString::number(counter.fetch_add(1)) + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modes.file);
    if (fd < 0) {
        const int errorNumber = errno;
        return failed(errorNumber, QStringLiteral("cannot create ") + temporary);
    }
    data::FitDataFileMode(fd, modes);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int errorNumber = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporaryName.constData());
            return failed(errorNumber, QStringLiteral("cannot write ") + temporary);
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const int errorNumber = errno;
        ::unlink(temporaryName.constData());
        return failed(errorNumber, QStringLiteral("cannot write ") + temporary);
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(file).constData()) != 0) {
        const int errorNumber = errno;
        ::unlink(temporaryName.constData());
        return failed(errorNumber, QStringLiteral("cannot rename ") + temporary);
    }
    return true;
}

struct StoredFile {
    QString path;
    qint64 bytes = 0;
    qint64 mtimeNs = 0;
};

// The previews in the store's subfolders. Temporary files an interrupted writer left behind
// for over an hour are removed on the way.
std::vector<StoredFile> ListPreviews(const QString& folder) {
    std::vector<StoredFile> files;
    const qint64 staleBefore =
        (QDateTime::currentMSecsSinceEpoch() - qint64(3600) * 1000) * 1'000'000;
    QDirIterator sub(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (sub.hasNext()) {
        const QString dir = sub.next();
        if (sub.fileName().size() != 2) continue;
        QDirIterator it(dir, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
            const QString name = it.fileName();
            if (name.endsWith(QLatin1String(kSuffix)) && !name.startsWith(QLatin1Char('.'))) {
                files.push_back({path, qint64(st.st_size), mtime});
            } else if (name.endsWith(QStringLiteral(".tmp")) && mtime < staleBefore) {
                QFile::remove(path);
            }
        }
    }
    return files;
}

}  // namespace

PreviewStore::PreviewStore(const QString& folder, QSize screen, qint64 budgetBytes)
    : folder_(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      screen_(screen),
      budget_(budgetBytes) {
    Q_ASSERT(screen.width() > 0 && screen.height() > 0);
}

void PreviewStore::SetBudget(qint64 bytes) { budget_.store(bytes); }

QString PreviewStore::FileOf(const QString& key) const {
    return folder_ + QLatin1Char('/') + key.left(2) + QLatin1Char('/') + key +
           QLatin1String(kSuffix);
}

std::optional<FoundPreview> PreviewStore::Find(const QString& photo,
                                               Orientation orientation) const {
    const std::optional<PhotoStat> stat = StatPhoto(photo);
    if (!stat) return std::nullopt;
    const QString key = KeyOf(*stat, orientation, screen_);
    const QString file = FileOf(key);
    if (!QFileInfo::exists(file)) return std::nullopt;
    const PreviewHead head = ReadHead(file, key);
    if (head.state != PreviewHead::Intact) {
        LogUnused(head, file, "dropped:");
        const qint64 bytes = QFileInfo(file).size();
        if (QFile::remove(file)) Forget(bytes);
        return std::nullopt;
    }
    Touch(file);
    return FoundPreview{file, head.size, head.originalSize};
}

bool PreviewStore::Has(const QString& photo, Orientation orientation) const {
    const std::optional<PhotoStat> stat = StatPhoto(photo);
    if (!stat) return false;
    const QString key = KeyOf(*stat, orientation, screen_);
    const QString file = FileOf(key);
    return QFileInfo::exists(file) && ReadHead(file, key).state == PreviewHead::Intact;
}

PreviewStore::Built PreviewStore::Build(const QString& photo, Orientation orientation,
                                        const StillWanted& stillWanted) {
    Built built;
    const std::optional<PhotoStat> before = StatPhoto(photo);
    if (!before) {
        built.error = QStringLiteral("照片文件不存在: %1").arg(photo);
        return built;
    }
    const QString key = KeyOf(*before, orientation, screen_);
    const QString file = FileOf(key);
    if (QFileInfo::exists(file)) {
        const PreviewHead head = ReadHead(file, key);
        if (head.state == PreviewHead::Intact) {
            Touch(file);
            built.outcome = Outcome::AlreadyThere;
            built.bytes = head.bytes;
            return built;
        }
        LogUnused(head, file, "made again:");
    }
    const DecodedImage decoded = DecodeForFit(photo, screen_, {orientation, 0}, 1.0, stillWanted);
    if (decoded.abandoned) {
        built.outcome = Outcome::Abandoned;
        return built;
    }
    if (!decoded.ok()) {
        built.error = decoded.error;
        return built;
    }
    // A photo rewritten while it was read would be stored under the key of what it was.
    if (!(StatPhoto(photo) == before)) {
        built.error = QStringLiteral("照片在读取时被改动: %1").arg(photo);
        return built;
    }
    QString error;
    const qint64 bytes = Write(key, decoded.image, decoded.originalSize, &error, &built.writeError,
                               &built.writeFolder);
    if (bytes < 0) {
        built.error = QStringLiteral("无法写入预览: %1 (%2)").arg(file, error);
        // A full disk is the store's, whichever of its folders met it.
        if (built.writeError == ENOSPC || built.writeError == EDQUOT) built.writeFolder = folder_;
        return built;
    }
    built.outcome = Outcome::Made;
    built.bytes = bytes;
    // Small enough to be handed about, big enough for a thumbnail narrowed or widened.
    const Placement small = FitPicture(2 * kThumbnailWidth, 2 * kThumbnailHeight,
                                       decoded.image.width(), decoded.image.height());
    built.picture = decoded.image.width() > small.w || decoded.image.height() > small.h
                        ? decoded.image.scaled(small.w, small.h, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation)
                        : decoded.image;
    built.originalSize = decoded.originalSize;
    return built;
}

bool PreviewStore::Store(const QString& photo, Orientation orientation, const QImage& picture,
                         QSize originalSize) {
    const std::optional<PhotoStat> stat = StatPhoto(photo);
    if (!stat || picture.isNull() || originalSize.isEmpty()) return false;
    QString error;
    if (Write(KeyOf(*stat, orientation, screen_), picture, originalSize, &error) >= 0) return true;
    qCWarning(lcImages).noquote() << "Preview not written:" << error;
    return false;
}

qint64 PreviewStore::Write(const QString& key, const QImage& picture, QSize originalSize,
                           QString* error, int* writeError, QString* refusedFolder) {
    const Placement fit =
        FitPicture(screen_.width(), screen_.height(), originalSize.width(), originalSize.height());
    QImage shown = picture;
    if (shown.width() > fit.w || shown.height() > fit.h)
        shown = shown.scaled(fit.w, fit.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shown.format() != QImage::Format_RGB32 && shown.format() != QImage::Format_ARGB32)
        shown = shown.convertToFormat(QImage::Format_RGB32);
    const QByteArray jpeg = Encode(shown, originalSize, key, error);
    if (jpeg.isEmpty()) return -1;
    const QString file = FileOf(key);
    WriteFailure failure;
    if (!WriteWhole(file, {folder_, QFileInfo(file).path()}, ModesFor(folder_), jpeg, &failure)) {
        *error = failure.error;
        if (writeError) *writeError = failure.errorNumber;
        if (refusedFolder) *refusedFolder = failure.folder;
        return -1;
    }
    {
        std::lock_guard lock(mutex_);
        // A preview written again over one there (made by another thread meanwhile) only
        // adds its difference, but that is rare enough to wait for the next count.
        if (usedBytes_) *usedBytes_ += jpeg.size();
    }
    return jpeg.size();
}

void PreviewStore::Forget(qint64 bytes) const {
    std::lock_guard lock(mutex_);
    if (usedBytes_) *usedBytes_ = std::max<qint64>(0, *usedBytes_ - bytes);
}

void PreviewStore::CountLocked() const {
    qint64 total = 0;
    for (const StoredFile& file : ListPreviews(folder_)) total += file.bytes;
    usedBytes_ = total;
    countedAt_ = std::chrono::steady_clock::now();
}

qint64 PreviewStore::UsedBytes() const {
    std::lock_guard lock(mutex_);
    if (!usedBytes_ || std::chrono::steady_clock::now() - countedAt_ >= kRecountEvery)
        CountLocked();
    return *usedBytes_;
}

qint64 PreviewStore::KeptAfterTrim() const {
    const qint64 budget = budget_.load();
    return budget - budget / 32;
}

int PreviewStore::Trim() {
    const qint64 budget = budget_.load();
    std::lock_guard lock(mutex_);
    if (usedBytes_ && *usedBytes_ <= budget &&
        std::chrono::steady_clock::now() - countedAt_ < kRecountEvery)
        return 0;
    std::vector<StoredFile> files = ListPreviews(folder_);
    qint64 total = 0;
    for (const StoredFile& file : files) total += file.bytes;
    int dropped = 0;
    if (total > budget) {
        // Down to a little below the budget (KeptAfterTrim), so the next previews do not list
        // it again.
        const qint64 target = budget - budget / 32;
        std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
            return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.path < b.path;
        });
        for (const StoredFile& file : files) {
            if (total <= target) break;
            // Gone already (another process trimming) counts as dropped by it.
            if (QFile::remove(file.path) || !QFileInfo::exists(file.path)) {
                total -= file.bytes;
                ++dropped;
            }
        }
        qCDebug(lcImages) << "Preview store trimmed:" << dropped << "previews dropped," << total
                          << "bytes kept of" << budget;
    }
    usedBytes_ = total;
    countedAt_ = std::chrono::steady_clock::now();
    return dropped;
}

QSize RecordedPreviewScreen(const QString& folder) {
    QFile file(QDir(folder).filePath(QLatin1String(kScreenFile)));
    if (!file.open(QIODevice::ReadOnly)) return kDefaultPreviewScreen;
    const QList<QByteArray> sides = file.read(64).trimmed().split('x');
    if (sides.size() != 2) return kDefaultPreviewScreen;
    bool okW = false, okH = false;
    const int w = sides[0].toInt(&okW);
    const int h = sides[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0 || w > kMaxScreenSide || h > kMaxScreenSide)
        return kDefaultPreviewScreen;
    return QSize(w, h);
}

void RecordPreviewScreen(const QString& folder, QSize screen) {
    if (screen.isEmpty()) return;
    if (RecordedPreviewScreen(folder) == screen &&
        QFileInfo::exists(QDir(folder).filePath(QLatin1String(kScreenFile))))
        return;
    WriteFailure failure;
    const QByteArray text =
        QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + '\n';
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!WriteWhole(QDir(absolute).filePath(QLatin1String(kScreenFile)), {absolute},
                    ModesFor(absolute), text, &failure))
        qCWarning(lcImages).noquote() << "Preview screen not recorded:" << failure.error;
}

QString PreviewWriteFailure(int writeError, const QString& folder) {
    const QString shown = QDir::toNativeSeparators(folder);
    switch (writeError) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("预览文件夹 %1 所在的磁盘已满").arg(shown);
        case EACCES:
        case EPERM:
            return QStringLiteral("预览文件夹 %1 不可写入,请检查它的权限").arg(shown);
        case EROFS:
            return QStringLiteral("预览文件夹 %1 所在的磁盘只能读取,不可写入").arg(shown);
        default:
            return QStringLiteral("无法写入预览文件夹 %1 (%2)")
                .arg(shown, QString::fromLocal8Bit(std::strerror(writeError)));
    }
}

}  // namespace images
