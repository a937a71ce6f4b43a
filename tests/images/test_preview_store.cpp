// The preview store: previews fitted to the station's screen and upright as the setting says,
// found only while the photo is unchanged and only under their own key, dropped least
// recently shown first, shared like the database in a folder shared through its group, and a
// store folder or preview file that is gone or damaged is never a failure.

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

#include "images/fitting.h"
#include "images/preview_store.h"
#include "support/file_access.h"
#include "support/oriented_photos.h"
#include "support/runtime_fixture.h"

using images::FoundPreview;
using images::Orientation;
using images::PreviewStore;
using Outcome = images::PreviewStore::Outcome;
using namespace testing_support;

namespace {

// Every store in these tests is built for this screen unless a test names another, and Fitted fits
// to it by default.
const QSize kScreen(320, 240);

// Gets the size a preview should have by asking FitPicture to place the photo on the screen and
// keeping only the placed width and height. The tests compare against this rather than fixed
// numbers, so they follow whatever fitting rule FitPicture keeps.
QSize Fitted(QSize photo, QSize screen = kScreen) {
    const images::Placement p =
        images::FitPicture(screen.width(), screen.height(), photo.width(), photo.height());
    return QSize(p.w, p.h);
}

// The store decides both staleness and recency from modification times, so tests set them
// directly. The file is opened first because QFileDevice::setFileTime works only on an open file.
// A failing QVERIFY here returns from this helper alone, but the failure is still recorded for the
// test.
void SetModified(const QString& file, const QDateTime& when) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// An unreadable or missing file gives an empty array, so a comparison against it fails instead of
// stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate matters when the new bytes are shorter than the old file; without it the old tail would
// stay and the file would not be what the test wrote.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "mode group" of a file or folder.
QString ModeOf(const QString& path) {
    // lstat is used rather than stat so that a symbolic link would report its own mode, not its
    // target's.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
    // Masking with 07777 drops the file-type bits but keeps setgid, so a setgid group-writable
    // folder prints as "2770" followed by its numeric group id, matching the strings in the mode
    // test's rows.
    return QString("%1 %2").arg(st.st_mode & 07777, 0, 8).arg(st.st_gid);
}

}  // namespace

class PreviewStoreTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs init before every test function and before every data row, so each case starts
    // without a store folder and sees no previews left by another.
    void init() { QDir(store_).removeRecursively(); }

    // upright is the photo as it looks upright and tag is its orientation tag. shown is the size
    // the store should report as the original: with tag 6 read AsStored, the 600x900 photo is
    // taken as its stored 900x600. quartersUpright is whether QuartersUpright is expected to come
    // back empty for the preview.
    void builtPreviewIsFoundFittedAndUpright_data() {
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<int>("tag");
        QTest::addColumn<Orientation>("orientation");
        QTest::addColumn<QSize>("shown");  // the photo as this orientation shows it
        QTest::addColumn<bool>("quartersUpright");
        QTest::newRow("landscape")
            << QSize(1200, 900) << 1 << Orientation::AsTaken << QSize(1200, 900) << true;
        QTest::newRow("portrait by tag, as taken")
            << QSize(600, 900) << 6 << Orientation::AsTaken << QSize(600, 900) << true;
        QTest::newRow("portrait by tag, as stored")
            << QSize(600, 900) << 6 << Orientation::AsStored << QSize(900, 600) << false;
        QTest::newRow("smaller than the screen, never enlarged")
            << QSize(160, 120) << 1 << Orientation::AsTaken << QSize(160, 120) << true;
    }
    void builtPreviewIsFoundFittedAndUpright() {
        QFETCH(QSize, upright);
        QFETCH(int, tag);
        QFETCH(Orientation, orientation);
        QFETCH(QSize, shown);
        QFETCH(bool, quartersUpright);
        const QString photo = WriteOrientedPhoto(fixture_.file("photo.jpg"), upright, tag);
        PreviewStore store(store_, kScreen);
        // The store folder was removed by init, so nothing can be found before the first Build.
        QVERIFY(!store.Find(photo, orientation));

        const PreviewStore::Built built = store.Build(photo, orientation);
        QCOMPARE(built.outcome, Outcome::Made);
        // The reported byte count must be the written file's size; that is checked once the file
        // is found.
        QVERIFY(built.bytes > 0);
        const std::optional<FoundPreview> found = store.Find(photo, orientation);
        QVERIFY(found);
        // The preview must lie inside this store's own folder.
        QVERIFY2(found->file.startsWith(store_ + '/'), qPrintable(found->file));
        QCOMPARE(found->originalSize, shown);
        // The fitted size comes from the shown size, not the upright one, so the AsStored row fits
        // 900x600 and gets a wide preview.
        QCOMPARE(found->size, Fitted(shown));
        const QImage preview(found->file);
        QCOMPARE(preview.size(), found->size);
        // The decoded preview is checked as well as the reported size, so a header that says one
        // size while the pixels differ is caught.
        QCOMPARE(QuartersUpright(preview).isEmpty(), quartersUpright);
        QCOMPARE(QFileInfo(found->file).size(), built.bytes);
        // A second Build for the same photo and orientation finds the preview made a moment ago
        // and reports AlreadyThere instead of writing it again.
        QCOMPARE(store.Build(photo, orientation).outcome, Outcome::AlreadyThere);

        // The other orientation has a preview of its own.
        const Orientation other =
            orientation == Orientation::AsTaken ? Orientation::AsStored : Orientation::AsTaken;
        QVERIFY(!store.Has(photo, other));
        QCOMPARE(store.Build(photo, other).outcome, Outcome::Made);
        // The second orientation gets a different file, and the first one's preview is still found
        // afterwards, so making one does not replace the other.
        QVERIFY(store.Find(photo, other)->file != found->file);
        QVERIFY(store.Find(photo, orientation));

        // Another screen has its own previews as well.
        QVERIFY(!PreviewStore(store_, QSize(640, 480)).Has(photo, orientation));
    }

    // Store takes an image the caller has already decoded, together with the photo's original
    // size, instead of reading the photo; its result must be fitted just as a built one is.
    void storedPictureIsFittedToTheScreen() {
        const QString photo = fixture_.writePhoto("whole.jpg", 800, 600);
        PreviewStore store(store_, kScreen);
        QVERIFY(
            store.Store(photo, Orientation::AsTaken, ColourfulImage(800, 600), QSize(800, 600)));
        const std::optional<FoundPreview> found = store.Find(photo, Orientation::AsTaken);
        QVERIFY(found);
        QCOMPARE(found->size, Fitted(QSize(800, 600)));
        QCOMPARE(QImage(found->file).size(), found->size);
    }

    // size rewrites the photo with its sides swapped, time changes only the modification time, and
    // removed deletes the photo.
    void changedPhotoIsNeverFoundFromItsStalePreview_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten at another size") << "size";
        QTest::newRow("same bytes, touched") << "time";
        QTest::newRow("removed") << "removed";
    }
    void changedPhotoIsNeverFoundFromItsStalePreview() {
        QFETCH(QString, change);
        const QString photo = fixture_.writePhoto("changing.jpg", 640, 480);
        // The photo is dated ten minutes back, so that the later touch to the current time is
        // surely a change even where timestamps are coarse.
        SetModified(photo, QDateTime::currentDateTime().addSecs(-600));
        PreviewStore store(store_, kScreen);
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        QVERIFY(store.Find(photo, Orientation::AsTaken));

        if (change == "size")
            fixture_.writePhoto("changing.jpg", 480, 640);
        else if (change == "time")
            SetModified(photo, QDateTime::currentDateTime());
        else
            QVERIFY(QFile::remove(photo));
        // Neither Find nor Has may accept the old preview once the photo no longer matches it.
        QVERIFY(!store.Find(photo, Orientation::AsTaken));
        QVERIFY(!store.Has(photo, Orientation::AsTaken));
        if (change == "removed") {
            // A removed photo cannot be read, so the rebuild fails and nothing is made.
            QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Failed);
            return;
        }
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        const std::optional<FoundPreview> found = store.Find(photo, Orientation::AsTaken);
        QVERIFY(found);
        // The rebuilt preview records the photo as it is now: 480x640 after the size change, still
        // 640x480 after a touch.
        QCOMPARE(found->originalSize, change == "size" ? QSize(480, 640) : QSize(640, 480));
    }

    void budgetDropsTheLeastRecentlyShownFirst() {
        PreviewStore store(store_, kScreen);
        QStringList photos, files;
        QList<qint64> sizes;
        const QDateTime now = QDateTime::currentDateTime();
        // Four photos with widths 640, 656, 672 and 688 are built one after another, each with its
        // own preview file and byte count.
        for (int i = 0; i < 4; ++i) {
            photos << fixture_.writePhoto(QString("p%1.jpg").arg(i), 640 + 16 * i, 480);
            // Each preview's modification time is then set to 600, 540, 480 and 420 seconds ago,
            // so preview 0 counts as the least recently shown.
            const PreviewStore::Built built = store.Build(photos.last(), Orientation::AsTaken);
            QCOMPARE(built.outcome, Outcome::Made);
            files << store.Find(photos.last(), Orientation::AsTaken)->file;
            sizes << built.bytes;
            // Shown in the order 0, 1, 2, 3, minutes apart.
            SetModified(files.last(), now.addSecs(-600 + 60 * i));
        }
        const qint64 total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
        // UsedBytes must equal the sum of the byte counts each Build reported.
        QCOMPARE(store.UsedBytes(), total);
        // Trim returns how many previews it dropped; the four small previews fit within the
        // default budget, so it drops none.
        QCOMPARE(store.Trim(), 0);  // within the default budget

        // Showing photo 0 again makes 1 and 2 the least recently shown.
        QVERIFY(store.Find(photos[0], Orientation::AsTaken));
        // A budget whose trim keeps 0 and 3 but not 3 with 2.
        qint64 budget = sizes[0] + sizes[3];
        while (budget - budget / 32 < sizes[0] + sizes[3]) ++budget;
        // KeptAfterTrim is one thirty-second below the budget. The loop above raises the budget
        // until that level holds previews 0 and 3, for example 6606 when they total 6400 bytes,
        // since 6606 - 206 = 6400 while 6605 - 206 = 6399. This check makes sure the level would
        // be exceeded if either 1 or 2 stayed as well.
        QVERIFY(budget - budget / 32 < total - sizes[1] - sizes[2] + qMin(sizes[1], sizes[2]));
        store.SetBudget(budget);
        QCOMPARE(store.KeptAfterTrim(), budget - budget / 32);
        // After photo 0 was found again, the oldest previews are 1 and then 2. Trim drops 1, is
        // still above the level, drops 2, and stops at 0 and 3.
        QCOMPARE(store.Trim(), 2);
        QVERIFY(store.Find(photos[0], Orientation::AsTaken));
        QVERIFY(!store.Find(photos[1], Orientation::AsTaken));
        QVERIFY(!store.Find(photos[2], Orientation::AsTaken));
        QVERIFY(store.Find(photos[3], Orientation::AsTaken));
        // The running total follows the trim, and the dropped files are gone from the disk.
        QCOMPARE(store.UsedBytes(), sizes[0] + sizes[3]);
        QVERIFY(!QFileInfo::exists(files[1]) && !QFileInfo::exists(files[2]));
    }

    // UsedBytes starts at zero for an empty store and grows by each Build's reported bytes,
    // including a second orientation of the same photo.
    void runningTotalFollowsWritesAndDrops() {
        PreviewStore store(store_, kScreen);
        QCOMPARE(store.UsedBytes(), 0);
        const QString photo = fixture_.writePhoto("a.jpg", 640, 480);
        const qint64 bytes = store.Build(photo, Orientation::AsTaken).bytes;
        QCOMPARE(store.UsedBytes(), bytes);
        const qint64 more = store.Build(photo, Orientation::AsStored).bytes;
        QCOMPARE(store.UsedBytes(), bytes + more);
        // Another store on the same folder (another program) sees them at its first count.
        QCOMPARE(PreviewStore(store_, kScreen).UsedBytes(), bytes + more);
    }

    void deletedStoreFolderIsMadeAgainByTheNextPreview() {
        const QString photo = fixture_.writePhoto("again.jpg", 640, 480);
        PreviewStore store(store_, kScreen);
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        QVERIFY(QDir(store_).removeRecursively());
        // Losing the whole folder is no failure: Find simply finds nothing.
        QVERIFY(!store.Find(photo, Orientation::AsTaken));
        // The next Build makes the folder again, and a trim on it finds nothing to drop.
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        QVERIFY(store.Find(photo, Orientation::AsTaken));
        QCOMPARE(store.Trim(), 0);
    }

    // The "half" row is a marker: that file is cut to half its length instead of being overwritten
    // with the bytes.
    void damagedPreviewIsNotFoundAndMadeAgain_data() {
        QTest::addColumn<QByteArray>("damage");  // how the file is left
        QTest::newRow("cut short") << QByteArray("half");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not ours") << QByteArray("GIF89a, not a preview at all");
    }
    void damagedPreviewIsNotFoundAndMadeAgain() {
        QFETCH(QByteArray, damage);
        const QString photo = fixture_.writePhoto("damaged.jpg", 640, 480);
        PreviewStore store(store_, kScreen);
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        const QString file = store.Find(photo, Orientation::AsTaken)->file;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == "half")
            QVERIFY(f.resize(f.size() / 2));
        else {
            // Every other row empties the file and writes its bytes; the empty row writes none,
            // leaving a zero-length file.
            QVERIFY(f.resize(0));
            f.write(damage);
        }
        f.close();

        // Find rejects the damaged file and also removes it, so the following Build can write a
        // new one in its place.
        QVERIFY(!store.Find(photo, Orientation::AsTaken));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(store.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        QVERIFY(store.Find(photo, Orientation::AsTaken));
    }

    // A preview copied or linked over another photo's is not shown for it, nor is one of an
    // earlier release that does not say whose it is; each is made again.
    void previewOfAnotherPhotoIsNotTakenForIt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("copied over") << "copy";
        QTest::newRow("hard link over") << "link";
        QTest::newRow("symbolic link over") << "symlink";
        QTest::newRow("earlier release's, without its key") << "unkeyed";
    }
    void previewOfAnotherPhotoIsNotTakenForIt() {
        QFETCH(QString, how);
        const QString wide = fixture_.writePhoto("wide.jpg", 640, 480);
        const QString tall = fixture_.writePhoto("tall.jpg", 480, 640);
        PreviewStore store(store_, kScreen);
        QCOMPARE(store.Build(wide, Orientation::AsTaken).outcome, Outcome::Made);
        QCOMPARE(store.Build(tall, Orientation::AsTaken).outcome, Outcome::Made);
        const QString wideFile = store.Find(wide, Orientation::AsTaken)->file;
        const QString tallFile = store.Find(tall, Orientation::AsTaken)->file;
        const QByteArray wideBytes = ReadAll(wideFile);
        const QByteArray tallBytes = ReadAll(tallFile);
        // The tall photo's preview is removed first, because QFile::copy does not overwrite and
        // link and symlink fail on a name that already exists.
        QVERIFY(QFile::remove(tallFile));
        const QByteArray from = QFile::encodeName(wideFile), to = QFile::encodeName(tallFile);
        if (how == "copy") {
            QVERIFY(QFile::copy(wideFile, tallFile));
        } else if (how == "link") {
            // A hard link gives tall's name the same file as wide's, so whatever identifies the
            // content identifies the wide photo.
            QCOMPARE(::link(from.constData(), to.constData()), 0);
        } else if (how == "symlink") {
            QCOMPARE(::symlink(from.constData(), to.constData()), 0);
        } else {
            // The comment as it was before the key: "verimond-preview W H OW OH".
            const int length = (uchar(tallBytes[4]) << 8) | uchar(tallBytes[5]);
            QByteArray comment = tallBytes.mid(6, length - 2);
            // Cutting at the last space drops the final word of the comment, which is the key.
            comment.truncate(comment.lastIndexOf(' '));
            QByteArray old = tallBytes.left(4);
            // The new length is the shortened text plus the two length bytes, written high byte
            // first; the rest of the file after the old segment follows unchanged.
            old.append(char((comment.size() + 2) >> 8)).append(char((comment.size() + 2) & 0xFF));
            WriteAll(tallFile, old + comment + tallBytes.mid(4 + length));
            // The rewritten file still decodes at the fitted size, so only the missing key can
            // make the store refuse it.
            QCOMPARE(QImage(tallFile).size(), Fitted(QSize(480, 640)));
        }

        QVERIFY(!store.Has(tall, Orientation::AsTaken));
        QVERIFY(!store.Find(tall, Orientation::AsTaken));
        QCOMPARE(store.Build(tall, Orientation::AsTaken).outcome, Outcome::Made);
        const std::optional<FoundPreview> found = store.Find(tall, Orientation::AsTaken);
        QVERIFY(found);
        QCOMPARE(found->originalSize, QSize(480, 640));
        QCOMPARE(QImage(found->file).size(), Fitted(QSize(480, 640)));
        // The other photo's preview is left as it was.
        QCOMPARE(ReadAll(wideFile), wideBytes);
        QCOMPARE(store.Find(wide, Orientation::AsTaken)->originalSize, QSize(640, 480));
    }

    // In a runtime folder its group may write, the store's folders and files are the
    // group's to read and write, as the database's are; elsewhere they are the owner's.
    void storeTakesTheModesOfItsRuntimeFolder_data() {
        QTest::addColumn<int>("runtimeMode");
        QTest::addColumn<int>("storeMadeBefore");  // the mode an earlier release gave it; 0: new
        QTest::addColumn<QString>("folderMode");
        QTest::addColumn<QString>("fileMode");
        // A private 0700 runtime folder gives owner-only modes; one its group may write gives 2770
        // folders and 660 files whether or not the runtime folder has setgid; a store left at 0755
        // by earlier code is brought to the shared modes.
        QTest::newRow("private folder") << 0700 << 0 << "700"
                                        << "600";
        QTest::newRow("shared through its group") << 02770 << 0 << "2770"
                                                  << "660";
        QTest::newRow("group may write, without setgid") << 0770 << 0 << "2770"
                                                         << "660";
        QTest::newRow("shared, store made before") << 02770 << 0755 << "2770"
                                                   << "660";
    }
    void storeTakesTheModesOfItsRuntimeFolder() {
        QFETCH(int, runtimeMode);
        QFETCH(int, storeMadeBefore);
        QFETCH(QString, folderMode);
        QFETCH(QString, fileMode);
        const QString runtime = fixture_.file("runtime");
        // The runtime folder is made fresh for each row, so one row's modes and group cannot carry
        // over into the next.
        QVERIFY(QDir(runtime).removeRecursively());
        QVERIFY(QDir().mkpath(runtime));
        // As root, a group that is not ours shows that the files are given to it.
        const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
        // uid_t(-1) leaves the owner unchanged and sets only the group; the chmod follows the
        // chown because a chown may clear the set-group-id bit.
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), uid_t(-1), group), 0);
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(runtimeMode)), 0);
        // With umask 022 nothing new is group-writable by default, so the store must set group
        // write itself; the scope guard restores the old umask even when a check returns early.
        const mode_t previous = ::umask(022);
        const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
        const QString store = runtime + "/previews";
        if (storeMadeBefore) {
            QVERIFY(QDir().mkdir(store));
            QCOMPARE(::chmod(QFile::encodeName(store).constData(), mode_t(storeMadeBefore)), 0);
            QCOMPARE(::chown(QFile::encodeName(store).constData(), uid_t(-1), ::getegid()), 0);
        }
        // The group-write bit decides sharing: 0700 is private, while 0770 and 02770 are shared.
        const bool shared = runtimeMode & 020;
        // Shared stores must carry the runtime folder's group; private ones carry our effective
        // group.
        const QString inGroup = QString(" %1").arg(shared ? group : ::getegid());

        const QString photo = fixture_.writePhoto("modes.jpg", 640, 480);
        PreviewStore previews(store, kScreen);
        QCOMPARE(previews.Build(photo, Orientation::AsTaken).outcome, Outcome::Made);
        // RecordPreviewScreen writes screen.txt, which must take the same file mode and group as
        // the previews.
        images::RecordPreviewScreen(store, kScreen);
        const QString file = previews.Find(photo, Orientation::AsTaken)->file;
        QCOMPARE(ModeOf(store), folderMode + inGroup);
        // The folder holding the preview file is checked as well as the store folder itself, so a
        // subfolder inside the store must carry the same modes.
        QCOMPARE(ModeOf(QFileInfo(file).path()), folderMode + inGroup);
        QCOMPARE(ModeOf(file), fileMode + inGroup);
        QCOMPARE(ModeOf(store + "/screen.txt"), fileMode + inGroup);
    }

    // A store that cannot be written fails the preview with the errno and the folder that
    // refused it, so that the photo is not blamed.
    void unwritableStoreSaysWhichFolderRefused() {
        const QString runtime = fixture_.file("locked");
        QVERIFY(QDir().mkpath(runtime + "/previews"));
        const QString photo = fixture_.writePhoto("locked.jpg", 640, 480);
        // Mode 0555 lets the store folder be read but nothing be created in it; the guard restores
        // 0755 so the fixture can remove it afterwards.
        QCOMPARE(::chmod(QFile::encodeName(runtime + "/previews").constData(), 0555), 0);
        const auto unlock = qScopeGuard(
            [&] { ::chmod(QFile::encodeName(runtime + "/previews").constData(), 0755); });
        testing_support::OrdinaryFileAccess ordinary;
        PreviewStore store(runtime + "/previews", kScreen);
        const PreviewStore::Built built = store.Build(photo, Orientation::AsTaken);
        QCOMPARE(built.outcome, Outcome::Failed);
        // writeError carries the errno of the refused write, EACCES here, and writeFolder the
        // folder that refused it; PreviewWriteFailure must name that folder in its message.
        QCOMPARE(built.writeError, EACCES);
        QCOMPARE(built.writeFolder, runtime + "/previews");
        QVERIFY2(images::PreviewWriteFailure(built.writeError, built.writeFolder)
                     .contains(runtime + "/previews"),
                 qPrintable(images::PreviewWriteFailure(built.writeError, built.writeFolder)));
        // A photo that cannot be read is its own failure.
        QCOMPARE(store.Build(fixture_.file("none.jpg"), Orientation::AsTaken).writeError, 0);
    }

    void unreadablePhotoFailsAndAbandonedDecodeLeavesNothing() {
        PreviewStore store(store_, kScreen);
        QFile text(fixture_.file("notes.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // The file has a .jpg name but is text, so only its content can make the Build fail.
        text.write("not a picture");
        text.close();
        const PreviewStore::Built failed = store.Build(text.fileName(), Orientation::AsTaken);
        QCOMPARE(failed.outcome, Outcome::Failed);
        QVERIFY(!failed.error.isEmpty());
        QVERIFY(!store.Has(text.fileName(), Orientation::AsTaken));

        const QString photo = fixture_.writePhoto("wanted.jpg", 1600, 1200);
        // The third argument is asked whether to go on; answering false abandons the decode, and
        // no preview and no bytes may remain.
        QCOMPARE(store.Build(photo, Orientation::AsTaken, [] { return false; }).outcome,
                 Outcome::Abandoned);
        QVERIFY(!store.Has(photo, Orientation::AsTaken));
        QCOMPARE(store.UsedBytes(), 0);
    }

    // A null content means no screen.txt is written; damaged text and a zero width both fall back
    // to the default screen.
    void recordedScreen_data() {
        QTest::addColumn<QByteArray>("content");  // null: nothing recorded
        QTest::addColumn<QSize>("screen");
        QTest::newRow("nothing recorded") << QByteArray() << images::kDefaultPreviewScreen;
        QTest::newRow("recorded") << QByteArray("2560x1440\n") << QSize(2560, 1440);
        QTest::newRow("damaged") << QByteArray("wide") << images::kDefaultPreviewScreen;
        QTest::newRow("absurd") << QByteArray("0x1080") << images::kDefaultPreviewScreen;
    }
    void recordedScreen() {
        QFETCH(QByteArray, content);
        QFETCH(QSize, screen);
        // isNull rather than isEmpty distinguishes the row that writes no file at all.
        if (!content.isNull()) {
            QVERIFY(QDir().mkpath(store_));
            QFile f(store_ + "/screen.txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(images::RecordedPreviewScreen(store_), screen);
        // Recording a screen replaces whatever was there before, damaged or not, and the next read
        // returns it.
        images::RecordPreviewScreen(store_, QSize(3840, 2160));
        QCOMPARE(images::RecordedPreviewScreen(store_), QSize(3840, 2160));
    }

  private:
    // fixture_ is declared before store_, so it is constructed first; store_ is built from
    // fixture_'s folder and would otherwise read an unconstructed member.
    RuntimeFixture fixture_{RuntimeFixture::Database::None};
    const QString store_ = fixture_.file("previews");
};

QTEST_GUILESS_MAIN(PreviewStoreTest)
#include "test_preview_store.moc"
