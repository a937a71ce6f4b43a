// verimond-admin as staff and scripts use it: its results and its refusals.

#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "data/connection.h"
#include "data/records.h"
#include "support/admin_process.h"
#include "support/file_access.h"
#include "support/oriented_photos.h"
#include "support/runtime_fixture.h"

using testing_support::FileDigest;
using testing_support::RuntimeFixture;

namespace {

using Result = testing_support::AdminResult;
using testing_support::Admin;

// How files came to be in a folder while a command ran, as inotify saw it.
class FolderWatch {
  public:
    // Opens a non-blocking inotify descriptor and watches the folder for writes, completed writes
    // and renames into it. It must be built before the command starts, because only events queued
    // after the watch exists can be read later. If inotify_init1 fails, fd_ is -1, the watch call
    // fails as well, and ok() reports false.
    explicit FolderWatch(const QString& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                   IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE)) {}
    // Closing the descriptor also drops its watch, so no separate inotify_rm_watch is needed.
    ~FolderWatch() { close(fd_); }
    // Both descriptors must be valid. Callers check this before running the command, so an empty
    // result from writtenInPlace cannot come from a watch that never existed.
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }

    // Names that were written to under their own name before a complete file was renamed
    // into them (what happens to the file after it arrived is not counted).
    QStringList writtenInPlace(const QRegularExpression& names) {
        // Names in the order their first in-place write was seen. The contains check below keeps
        // each name only once.
        QStringList found;
        // Names that have already received a rename. Later writes to them belong to the finished
        // file and are ignored.
        QSet<QString> arrived;
        // The alignment lets the buffer be read through inotify_event pointers. 64 KiB holds many
        // packed events per read.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The descriptor is non-blocking, so once the queue is drained read returns -1. That
            // ends the outer loop instead of waiting for events that will never come.
            const ssize_t length = read(fd_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                // Events are packed back to back: a fixed header followed by len bytes of name.
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // A len of 0 means the event concerns the watched folder itself. The empty name it
                // gets does not match the anchored patterns used below.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // A complete file arrives by a rename, or by a link of a file written
                // unnamed: either way its name never sees a write before it is whole.
                if (names.match(name).hasMatch()) {
                    // Order matters. If "function.dll" first gets IN_MOVED_TO, it goes into
                    // arrived and a later IN_MODIFY on it is skipped. If the IN_MODIFY comes
                    // first, the name is reported. Writes to a temporary name never match the
                    // pattern at all.
                    if (event->mask & IN_MOVED_TO)
                        arrived.insert(name);
                    else if ((event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) &&
                             !arrived.contains(name) && !found.contains(name))
                        found << name;
                }
                // len already includes the padding that keeps the next header aligned, so header
                // size plus len lands exactly on the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        // An empty list means every matching name appeared only by a rename, or by a link, which
        // raises no watched event.
        return found;
    }

  private:
    // inotify descriptor, -1 if creation failed.
    int fd_;
    // Watch descriptor for the folder, -1 if it could not be added.
    int watch_;
};

}  // namespace

// Each slot builds its own fixture or temporary folder, so no state carries from one test to the
// next. A slot ending in _data supplies the rows for the slot of the same name, which then runs
// once per row.
class TestAdminTool : public QObject {
    Q_OBJECT

  private slots:
    // A second init on the same folder must fail, explain itself on stderr, and leave the existing
    // database byte for byte as it was.
    void initCreatesOnceAndNeverOverwrites() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init", fixture.file("store")}).exitCode, 0);
        const QString db = fixture.file("store/function.dll");
        QCOMPARE(data::OpenConnection(db), data::OpenResult::Opened);
        // A fresh database holds exactly four SysSet rows.
        QCOMPARE(data::QueryRows("select * from SysSet").size(), size_t(4));
        // Closed before hashing and before the second run, so this process's connection cannot
        // alter the file between the two digests.
        data::CloseConnection();
        // Comparing digests proves the file was not rewritten, which a nonzero exit code alone
        // would not show.
        const QByteArray before = testing_support::FileDigest(db);
        const Result again = Admin({"init", fixture.file("store")});
        QVERIFY(again.exitCode != 0);
        QVERIFY(!again.err.isEmpty());
        QCOMPARE(testing_support::FileDigest(db), before);
    }

    // Three photos over two types, one of them in a subfolder. With --subfolders and both types
    // given, all three count, so the expected output is samples=3.
    void importCreatesTheCustomer() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        fixture.writePhoto("shoot/1.jpg", 300, 200);
        fixture.writePhoto("shoot/2.bmp", 300, 200);
        fixture.writePhoto("shoot/sub/3.jpg", 300, 200);
        const Result result =
            Admin({"import", "--name", "陈女士", "--folder", fixture.file("shoot"), "--subfolders",
                   "--types", ".jpg,.bmp"});
        QCOMPARE(result.exitCode, 0);
        // The output is a single line, id then the sample count, ending in a newline. Scripts rely
        // on that exact shape.
        QVERIFY2(QRegularExpression("^id=\\d+ samples=3\\n$").match(result.out).hasMatch(),
                 qPrintable(result.out));
        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        // The stored photo path equals the folder exactly as it was passed.
        QCOMPARE(data::LookupValue("customer", "photopath", "customername='陈女士'"),
                 fixture.file("shoot"));
        // With this the only customer, customerxc must hold as many rows as xclib: one per album
        // in the library.
        QCOMPARE(data::LookupValue("customerxc", "count(*)", "1=1"),
                 data::LookupValue("xclib", "count(*)", "1=1"));
    }

    // A folder typed with a trailing slash is stored without it, so the list shows the
    // photos' paths below it.
    void importStoresTheFolderNormalised() {
        // The folder is given with a trailing "/" appended to it.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        fixture.writePhoto("王/1.jpg", 60, 40);
        QCOMPARE(Admin({"import", "--name", "王", "--folder", fixture.file("王") + "/"}).exitCode,
                 0);
        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        QCOMPARE(data::LookupValue("customer", "photopath", "1=1"), fixture.file("王"));
        // The photo's stored name is the normalised folder joined with the file name, so no
        // doubled slash appears.
        QCOMPARE(data::LookupValue("photoinfo", "filename", "1=1"), fixture.file("王/1.jpg"));
        // Puts the photo into an album for customer 1, so the exported list has a line to print.
        data::AppendRow("xcphoto",
                        {{"customerid", 1},
                         {"photoid", data::LookupValue("photoinfo", "id", "1=1").toInt()},
                         {"xcmc", "精修相册"}});
        // Closed so the tool does not run against a connection this process still holds.
        data::CloseConnection();
        // A relative output path with --no-pictures: only the text list is wanted here.
        const Result pdf = Admin({"export", "--id", "1", "--pdf", "list.pdf", "--no-pictures"});
        QCOMPARE(pdf.exitCode, 0);
        QProcess text;
        // "-layout" keeps columns apart, and "-" sends the text to standard output instead of a
        // file.
        text.start("pdftotext", {"-layout", "list.pdf", "-"});
        // If pdftotext cannot be started or takes over 60 s, waitForFinished returns false and the
        // check fails.
        QVERIFY(text.waitForFinished(60000));
        const QString pages = QString::fromUtf8(text.readAllStandardOutput());
        // The list shows "1.jpg" relative to the stored folder. The full path must not appear.
        QVERIFY2(pages.contains("1.jpg") && !pages.contains(fixture.file("王/1.jpg")),
                 qPrintable(pages));
    }

    // Hostile things in a sample folder under the real command: a pipe named like a photo,
    // links in a loop and out of the folder, a folder it may not read. The import ends and
    // says what it left out.
    void hostileFolderUnderTheRealCommand() {
        // Makes four .jpg names reachable from shoot. Only a.jpg may be imported: b.jpg sits in an
        // unreadable folder, c.jpg is reachable only through a link that leaves shoot, and
        // pipe.jpg is not a regular file.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        fixture.writePhoto("shoot/a.jpg", 60, 40);
        fixture.writePhoto("shoot/locked/b.jpg", 60, 40);
        fixture.writePhoto("elsewhere/c.jpg", 60, 40);
        const QString shoot = fixture.file("shoot");
        // A FIFO with a photo's name. Opening it to read would block until a writer appears, so
        // the import finishing at all is part of what is checked.
        QCOMPARE(mkfifo(QFile::encodeName(shoot + "/pipe.jpg").constData(), 0644), 0);
        // "again" points back at shoot itself, a loop. "up" points at the fixture folder, which
        // holds elsewhere/c.jpg outside shoot.
        QVERIFY(QFile::link(".", shoot + "/again"));
        QVERIFY(QFile::link("..", shoot + "/up"));
        // With no permission bits set, an account without root's override cannot list the folder.
        QVERIFY(QFile::setPermissions(shoot + "/locked", QFileDevice::Permissions()));
        // The tool must be able to use the database as an ordinary account would.
        QProcess admin;
        // Returns a command line whose first element is the program and the rest its arguments, as
        // split at start() below.
        const QStringList command = testing_support::WithOrdinaryFileAccess(
            VERIMOND_ADMIN_PATH,
            {"import", "--name", "甲", "--folder", shoot, "--subfolders", "--types", ".jpg"});
        admin.start(command.first(), command.mid(1));
        // Five minutes at most. A walk stuck on the pipe or the link loop would fail here rather
        // than hang the suite.
        QVERIFY(admin.waitForFinished(300000));
        // Permissions are restored before any check can return early, so the folder is always left
        // readable and removable.
        QFile::setPermissions(shoot + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        // Read once and reused as the failure message for the output check too.
        const QString err = QString::fromUtf8(admin.readAllStandardError());
        QCOMPARE(admin.exitCode(), 0);
        // samples=1 is the single a.jpg out of the four reachable .jpg names.
        QVERIFY2(QString::fromUtf8(admin.readAllStandardOutput()).endsWith(" samples=1\n"),
                 qPrintable(err));
        // Both skipped cases must be reported: the locked folder with its cause, and the "up" link
        // that leads outside the sample folder.
        QVERIFY2(
            err.contains("有1个文件夹无法打开,其中的照片没有导入:\n" + shoot +
                         "/locked (没有权限)") &&
                err.contains("有1个子文件夹是指向样片文件夹以外的链接,没有导入:\n" + shoot + "/up"),
            qPrintable(err));
    }

    // Each row gives the arguments and whether a database is created first. Rows without one check
    // that a refused command does not create it.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDatabase");
        QTest::newRow("no command") << QStringList{} << true;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << true;
        QTest::newRow("no name") << QStringList{"import", "--folder", "."} << true;
        QTest::newRow("no folder") << QStringList{"import", "--name", "甲"} << true;
        QTest::newRow("missing folder")
            << QStringList{"import", "--name", "甲", "--folder", "nowhere"} << true;
        // A type outside the accepted set is refused, not ignored.
        QTest::newRow("bad type") << QStringList{"import", "--name",  "甲",  "--folder",
                                                 ".",      "--types", ".gif"}
                                  << true;
        // An unset variable in a script would make a customer without samples.
        QTest::newRow("no type") << QStringList{"import", "--name",  "甲", "--folder",
                                                ".",      "--types", ""}
                                 << true;
        // A lone comma splits into empty entries only, which leaves no type at all, like the empty
        // value above.
        QTest::newRow("commas for types")
            << QStringList{"import", "--name", "甲", "--folder", ".", "--types", ","} << true;
        // With no init, import must refuse rather than create a database.
        QTest::newRow("no database")
            << QStringList{"import", "--name", "甲", "--folder", "."} << false;
        // The argument is a file that init places in the folder, so it exists but is not a backup.
        QTest::newRow("restore of a file that is not a backup")
            << QStringList{"restore", "icon/ztflag.bmp"} << true;
        QTest::newRow("backup without a database") << QStringList{"backup"} << false;
    }
    // Every refusal exits nonzero with text on stderr and nothing on stdout. Either the database
    // holds no customer, or no database file was created.
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(bool, withDatabase);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        // QCOMPARE returns from the test on failure, so a failed init ends this row there.
        if (withDatabase) QCOMPARE(Admin({"init"}).exitCode, 0);
        const Result result = Admin(args);
        QVERIFY(result.exitCode != 0);
        QVERIFY(!result.err.isEmpty());
        QVERIFY(result.out.isEmpty());
        if (withDatabase) {
            QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
            // Zero customers shows the refusal left no partial customer behind.
            QCOMPARE(data::QueryRows("select * from customer").size(), size_t(0));
        } else {
            QVERIFY(!QFile::exists(fixture.file("function.dll")));
        }
    }

    // A customer imported after the backup must be gone once the backup is restored.
    void backupThenRestore() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        const Result backup = Admin({"backup"});
        QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
        // Backups land in backup/ under a function-*.dll name. Exactly one is expected after one
        // run.
        const QStringList copies = QDir(fixture.file("backup")).entryList({"function-*.dll"});
        QCOMPARE(copies.size(), 1);
        // The output names the copy, so a script can pass it to restore.
        QVERIFY(backup.out.contains(copies.first()));

        // Uses the fixture folder itself as the photo folder. Only the new customer row matters
        // here.
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.path()}).exitCode, 0);
        // The backup is given relative to the runtime folder. Zero customers afterwards proves the
        // database is the backup's.
        const Result restore = Admin({"restore", "backup/" + copies.first()});
        QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        QCOMPARE(data::QueryRows("select * from customer").size(), size_t(0));
    }

    // Help must work as an option on its own, in its short form, and after a command name.
    void helpListsTheCommands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("after a command") << QStringList{"init", "--help"};
    }
    // Help exits 0 and shows a usage line for each command checked.
    void helpListsTheCommands() {
        QFETCH(QStringList, args);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const Result result = Admin(args);
        QCOMPARE(result.exitCode, 0);
        // Each usage line begins with the program name, the command and a space.
        for (const char* command : {"init", "import", "demo"})
            QVERIFY2(result.out.contains(QString("verimond-admin %1 ").arg(command)),
                     qPrintable(result.out));
        // Asking for help makes nothing: no database, no folder named after the option.
        QVERIFY(!QFile::exists(fixture.file("function.dll")));
        // "init --help" must not take "--help" as the folder to create.
        QVERIFY(!QFile::exists(fixture.file("--help")));
    }

    // The commands scripts use at the desk, run one after another on the same database, so their
    // order matters.
    void deskCommandsForScripts() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        for (int i = 1; i <= 3; ++i) fixture.writePhoto(QString("甲/%1.jpg").arg(i), 60, 40);
        fixture.writePhoto("乙/1.jpg", 60, 40);
        QCOMPARE(Admin({"import", "--name", "甲客户", "--folder", fixture.file("甲")}).exitCode, 0);
        // A name with an apostrophe, which must survive storage and filtering below.
        QCOMPARE(Admin({"import", "--name", "乙's", "--folder", fixture.file("乙")}).exitCode, 0);
        // A script run twice does not make the customer twice.
        const Result again = Admin({"import", "--name", "甲客户", "--folder", fixture.file("甲")});
        // A duplicate name is refused with exit code 1 and a message naming the customer.
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.err.contains("已有名为甲客户的客户"));

        // One tab-separated line per customer: id, name, date and time, and one of the two status
        // words.
        const QRegularExpression line(
            "^(\\d+)\t([^\t]+)\t\\d{4}-\\d\\d-\\d\\d [0-9:]{8}\t(正常|关闭)$");
        const QStringList listed = Admin({"list"}).out.split('\n', Qt::SkipEmptyParts);
        // Two customers, listed in the order they were imported.
        QCOMPARE(listed.size(), 2);
        for (const QString& row : listed) QVERIFY2(line.match(row).hasMatch(), qPrintable(row));
        QCOMPARE(listed[0].section('\t', 1, 1), QString("甲客户"));
        QCOMPARE(listed[1].section('\t', 1, 1), QString("乙's"));
        const QString first = listed[0].section('\t', 0, 0);
        const QString second = listed[1].section('\t', 0, 0);

        // status without a value toggles. The first call turns the customer to the closed status,
        // the call below turns them back, and in between exactly one customer is listed as closed.
        QCOMPARE(Admin({"status", "--id", first}).out, "id=" + first + " status=关闭\n");
        QCOMPARE(Admin({"list", "--status", "关闭"}).out.count('\n'), 1);
        // Filtering by a name containing "'" within the open status finds only 乙's.
        QCOMPARE(Admin({"list", "--status", "正常", "--name", "'"}).out.section('\t', 1, 1),
                 QString("乙's"));
        QCOMPARE(Admin({"status", "--id", first}).out, "id=" + first + " status=正常\n");

        // Shuffling reports how many photos it reordered: the three imported.
        QCOMPARE(Admin({"shuffle", "--id", first}).out, "id=" + first + " shuffled=3\n");
        fixture.writePhoto("甲/4.jpg", 60, 40);
        fixture.writePhoto("甲/5.bmp", 60, 40);
        // 4.jpg and 5.bmp are new, so added=2. Nothing existing is remade.
        QCOMPARE(Admin({"reimport", "--id", first, "--types", ".jpg,.bmp"}).out,
                 "id=" + first + " added=2 remade=0\n");
        // Running again adds nothing, because both new photos are already stored.
        QCOMPARE(Admin({"reimport", "--id", first}).out, "id=" + first + " added=0 remade=0\n");
        // Deleting reports one sample, the customer's three album rows, and no picks.
        QCOMPARE(Admin({"delete", "--id", second}).out,
                 "id=" + second + " deleted samples=1 albums=3 picks=0\n");

        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        QStringList order;
        for (const auto& row : data::QueryRows(
                 "select odrnum from photoinfo where customerid=" + first + " order by odrnum"))
            order << row.value(0).toString();
        // Five order numbers for the first customer's photos, three imported and two reimported,
        // compared as sorted text against the fixed list.
        QCOMPARE(order, (QStringList{"1", "1", "2", "2", "3"}));
        // Only the first customer remains, and the deleted one keeps no album rows.
        QCOMPARE(data::LookupValue("customer", "count(*)", "1=1"), QString("1"));
        QCOMPARE(data::LookupValue("customerxc", "count(*)", "customerid=" + second), QString("0"));
    }

    // Thumbnails made on their side come upright when staff ask; a photo gone missing
    // keeps its stored thumbnail and is named.
    void thumbnailsMadeAgain() {
        using namespace testing_support;
        // The thumbnail is first made with the orientation setting off, then remade with it on.
        // Only one photo's result changes.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        const QSize portrait(60, 90);
        // The two photos differ in size and in the orientation value given to the helper. The
        // counts below show that only 1.jpg's thumbnail depends on the setting.
        WriteOrientedPhoto(fixture.file("甲/1.jpg"), portrait, 6);
        WriteOrientedPhoto(fixture.file("甲/2.jpg"), QSize(90, 60), 1);
        // With the setting off, the import builds 1.jpg's thumbnail without turning it.
        QCOMPARE(Admin({"settings", "--camera-orientation", "否"}).exitCode, 0);
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).out,
                 QString("id=1 samples=2\n"));
        // Reads photo 1's stored thumbnail as BMP and checks it against the upright region. An
        // empty string means upright. The connection is opened and closed on each call, so the
        // tool never runs against one this process holds.
        const auto thumbnail = [&] {
            data::OpenConnection(fixture.file("function.dll"));
            const QImage image =
                QImage::fromData(data::QueryRows("select photofile from photoinfo where id=1")
                                     .front()
                                     .value("photofile")
                                     .toByteArray(),
                                 "BMP");
            data::CloseConnection();
            // Upright, 53 x 80 in the middle of 105 x 80.
            return QuartersUprightIn(image, QRect(26, 0, 53, 80));
        };
        // Non-empty: after the import with the setting off, the thumbnail is not upright.
        QVERIFY(!thumbnail().isEmpty());

        QCOMPARE(Admin({"settings", "--camera-orientation", "是"}).exitCode, 0);
        const Result made = Admin({"thumbnails", "--id", "1"});
        QCOMPARE(made.exitCode, 0);
        // One thumbnail is remade (1.jpg) and one is unchanged (2.jpg). None are kept from before.
        QCOMPARE(made.out, QString("id=1 samples=2 remade=1 unchanged=1 kept=0\n"));
        QCOMPARE(thumbnail(), QString());

        // With 1.jpg gone, its stored thumbnail is kept (kept=1), stays upright, and the missing
        // path is named on stderr.
        QFile::remove(fixture.file("甲/1.jpg"));
        const Result kept = Admin({"thumbnails", "--id", "1"});
        QCOMPARE(kept.out, QString("id=1 samples=2 remade=0 unchanged=1 kept=1\n"));
        QVERIFY2(kept.err.contains(fixture.file("甲/1.jpg")), qPrintable(kept.err));
        QCOMPARE(thumbnail(), QString());
    }

    // A customer's previews built into the runtime folder's store ahead of the visit, fitted
    // to the screen the program recorded or the one given; a photo gone missing is named.
    void previewsBuiltForACustomer() {
        // Twelve 640 x 480 photos, which share the 4:3 ratio of both screens used below.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        for (int i = 1; i <= 12; ++i) fixture.writePhoto(QString("甲/%1.jpg").arg(i), 640, 480);
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).exitCode, 0);
        // Sizes of every .jpg anywhere under previews/, however the store nests them.
        const auto previews = [&] {
            QList<QSize> sizes;
            QDirIterator it(fixture.file("previews"), {"*.jpg"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) sizes << QImage(it.next()).size();
            return sizes;
        };

        // 640 x 480 fits 320 x 240 exactly, so every preview should be that size.
        const Result made = Admin({"previews", "--id", "1", "--screen", "320x240"});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // Not a terminal: a line per tenth, then what was done.
        const QStringList lines = made.out.split('\n', Qt::SkipEmptyParts);
        // Stdout is not a terminal, so progress comes as whole lines. Twelve photos give at most
        // ten tenths plus the summary line, and the count line comes just before the summary.
        QVERIFY2(lines.size() >= 4 && lines.size() <= 12, qPrintable(made.out));
        QCOMPARE(lines[lines.size() - 2], QString("预览 12/12"));
        QCOMPARE(lines.last(), QString("id=1 photos=12 made=12 already=0 failed=0"));
        // All twelve previews are made at the requested screen size.
        QCOMPARE(previews(), QList<QSize>(12, QSize(320, 240)));

        // The screen the program recorded; the previews for the other screen stay.
        QFile screen(fixture.file("previews/screen.txt"));
        QVERIFY(screen.open(QIODevice::WriteOnly));
        screen.write("160x120\n");
        screen.close();
        // 3.jpg goes missing. The recorded-screen run makes 11 previews at 160 x 120, counts 1 as
        // failed and names the path. The earlier 320 x 240 previews stay.
        QFile::remove(fixture.file("甲/3.jpg"));
        const Result recorded = Admin({"previews", "--id", "1"});
        QCOMPARE(recorded.exitCode, 0);
        QVERIFY2(recorded.out.endsWith("id=1 photos=12 made=11 already=0 failed=1\n"),
                 qPrintable(recorded.out));
        QVERIFY2(recorded.err.contains(fixture.file("甲/3.jpg")), qPrintable(recorded.err));
        QCOMPARE(previews().count(QSize(160, 120)), 11);

        // Back at 320 x 240, the 11 surviving photos' previews already exist. The missing photo
        // still counts as failed.
        QVERIFY(Admin({"previews", "--id", "1", "--screen", "320x240"})
                    .out.endsWith("id=1 photos=12 made=0 already=11 failed=1\n"));
    }

    // Previews that cannot be written fail the command with the cause, naming the folder; the
    // photos are not blamed, and those left after a full disk are not decoded for nothing.
    void previewsThatCannotBeWrittenFailTheCommand_data() {
        // Each row names how the store is made unwritable and a phrase the error must contain.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder not writable") << "locked"
                                             << "不可写入";
        QTest::newRow("disk full") << "full"
                                   << "所在的磁盘已满";
    }
    // Both ways of failing to write end with exit code 1 and a message naming the previews folder.
    // The counts of previews made and left unwritten add up to 12.
    void previewsThatCannotBeWrittenFailTheCommand() {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        for (int i = 1; i <= 12; ++i) fixture.writePhoto(QString("甲/%1.jpg").arg(i), 640, 480);
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).exitCode, 0);
        const QString store = fixture.file("previews");
        // The store is created up front, so its permissions or mount can be set before the tool
        // runs.
        QVERIFY(QDir().mkdir(store));
        const QStringList previews = {"previews", "--id", "1", "--screen", "320x240"};
        QStringList command;
        if (cause == "locked") {
            // Read and search only: the folder can be listed but nothing created in it. The tool
            // runs with ordinary access, where these bits apply.
            QVERIFY(QFile::setPermissions(store, QFile::ReadOwner | QFile::ExeOwner));
            command = testing_support::WithOrdinaryFileAccess(VERIMOND_ADMIN_PATH, previews);
        } else {
            // A disk with room for a few previews, mounted where only the command sees it.
            if (::geteuid() != 0) QSKIP("mounting a small disk needs root");
            // A trial run of the same mount. It shows whether mount namespaces are usable here
            // before the real command depends on one.
            if (QProcess::execute(
                    "unshare", {"-m", "sh", "-c", "mount -t tmpfs -o size=40k tmpfs \"$1\"", "sh",
                                store}) != 0)
                QSKIP("no mount namespace here");
            // unshare gives the shell its own mount namespace, so the 40 KiB tmpfs over the store
            // is seen only by the tool. "sh" fills $0, the store is $1, shift drops it, and exec
            // runs the tool with the remaining words.
            command = QStringList{"unshare",
                                  "-m",
                                  "sh",
                                  "-c",
                                  "mount -t tmpfs -o size=40k tmpfs \"$1\" && shift && "
                                  "exec \"$@\"",
                                  "sh",
                                  store,
                                  VERIMOND_ADMIN_PATH} +
                      previews;
        }
        QProcess admin;
        admin.start(command.first(), command.mid(1));
        QVERIFY(admin.waitForFinished(300000));
        // Permissions are restored before any check can return early.
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString out = QString::fromUtf8(admin.readAllStandardOutput());
        const QString err = QString::fromUtf8(admin.readAllStandardError());
        // Exit code 1, not a usage error.
        QCOMPARE(admin.exitCode(), 1);
        // The message names the previews folder and the row's cause.
        QVERIFY2(err.contains(QString("预览文件夹 %1").arg(store)) && err.contains(message),
                 qPrintable(err));
        // The photos themselves are fine, so no message may blame them as missing or unreadable.
        QVERIFY2(!err.contains("照片文件缺失或无法读取"), qPrintable(err));
        // failed=0 because no photo failed. The previews that could not be stored are counted
        // apart as unwritten.
        const QRegularExpression counts("made=(\\d+) already=0 failed=0 unwritten=(\\d+)\n$");
        const QRegularExpressionMatch match = counts.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        // Every one of the 12 photos is either made or left unwritten.
        QCOMPARE(match.captured(1).toInt() + match.captured(2).toInt(), 12);
        // The small disk takes at least one preview before filling up.
        if (cause == "full") QVERIFY2(match.captured(1).toInt() > 0, qPrintable(out));
    }

    // Two accounts of one group in a runtime folder shared through it: each adds its previews
    // beside the other's and marks the other's as shown when it finds them.
    void twoAccountsShareThePreviewsOfASharedFolder() {
        // Switching to other accounts needs root, so the test is skipped otherwise.
        if (::geteuid() != 0) QSKIP("acting as two accounts needs root");
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        // A group id chosen for both accounts.
        constexpr gid_t kStudio = 61000;
        const QByteArray folder = QFile::encodeName(fixture.path());
        // Group-owned by the shared group. Mode 02770 sets the setgid bit, so new entries inherit
        // the group, gives owner and group full access, and gives others none.
        QCOMPARE(::chown(folder.constData(), 0, kStudio), 0);
        QCOMPARE(::chmod(folder.constData(), 02770), 0);
        // Runs the tool as the given account in the fixture folder. It returns an empty string on
        // success, otherwise the account, the arguments and stderr, which the QCOMPAREs then show.
        const auto as = [&](uid_t account, const QStringList& args) {
            const testing_support::ProcessResult run = testing_support::RunIn(
                fixture.path(), testing_support::AdminForAnyAccount(), args, [account] {
                    ::umask(022);
                    // Supplementary groups are set first, because once setuid drops root the
                    // process can no longer change them. Exit 120 marks a failed switch.
                    const gid_t groups[] = {kStudio};
                    if (::setgroups(1, groups) != 0 || ::setgid(account) != 0 ||
                        ::setuid(account) != 0)
                        ::_exit(120);
                });
            // Any kill, nonzero exit or output on stderr counts as failure.
            return !run.killed && run.exitCode == 0 && run.err.isEmpty()
                       ? QString()
                       : QString("%1 %2: %3").arg(account).arg(args.join(' '), run.err);
        };
        const auto previews = [&] {
            QFileInfoList found;
            QDirIterator it(fixture.file("previews"), {"*.jpg"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) found << QFileInfo(it.next());
            return found;
        };
        // Six landscape photos for 甲 and six portrait photos for 乙: twelve previews in all once
        // both are built.
        for (int i = 1; i <= 6; ++i) {
            fixture.writePhoto(QString("甲/%1.jpg").arg(i), 640, 480);
            fixture.writePhoto(QString("乙/%1.jpg").arg(i), 480, 640);
        }
        const uid_t first = 61001, second = 61002;
        // The first account creates the database. The second then imports into it, which needs the
        // shared group's access.
        QCOMPARE(as(first, {"init"}), QString());
        QCOMPARE(as(first, {"import", "--name", "甲", "--folder", fixture.file("甲")}), QString());
        QCOMPARE(as(second, {"import", "--name", "乙", "--folder", fixture.file("乙")}), QString());
        QCOMPARE(as(first, {"previews", "--id", "1", "--screen", "320x240"}), QString());
        QCOMPARE(as(second, {"previews", "--id", "2", "--screen", "320x240"}), QString());
        QCOMPARE(previews().size(), 12);

        // Shown an hour ago: finding them again marks them as shown now, for the budget.
        const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
        for (const QFileInfo& preview : previews()) {
            QFile file(preview.filePath());
            // setFileTime needs an open file. The test runs as root, so opening it for writing
            // succeeds whichever account owns it.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
        }
        // Each account now asks for the other's customer and finds that customer's previews
        // already built.
        QCOMPARE(as(second, {"previews", "--id", "1", "--screen", "320x240"}), QString());
        QCOMPARE(as(first, {"previews", "--id", "2", "--screen", "320x240"}), QString());
        for (const QFileInfo& preview : previews()) {
            // Each preview's time must be within roughly the last half hour, meaning the other
            // account's run touched it.
            QVERIFY2(preview.lastModified() > anHourAgo.addSecs(1800),
                     qPrintable(preview.filePath()));
            // Both the preview and its folder keep the shared group.
            QCOMPARE(preview.groupId(), kStudio);
            QCOMPARE(QFileInfo(preview.path()).groupId(), kStudio);
        }
    }

    // Exit code 2 rows are malformed commands: missing ids, a non-numeric id, a stray argument.
    // Exit code 1 rows are well-formed commands that are refused.
    void deskCommandRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("status without id") << QStringList{"status"} << 2;
        // A value that is not a plain number is a usage error, and the customer list stays
        // unchanged.
        QTest::newRow("id not a number") << QStringList{"delete", "--id", "1 or 1=1"} << 2;
        QTest::newRow("id of nobody") << QStringList{"delete", "--id", "999"} << 1;
        QTest::newRow("shuffle of nobody") << QStringList{"shuffle", "--id", "999"} << 1;
        QTest::newRow("reimport of nobody") << QStringList{"reimport", "--id", "999"} << 1;
        QTest::newRow("thumbnails of nobody") << QStringList{"thumbnails", "--id", "999"} << 1;
        QTest::newRow("thumbnails without id") << QStringList{"thumbnails"} << 2;
        QTest::newRow("previews of nobody") << QStringList{"previews", "--id", "999"} << 1;
        QTest::newRow("previews without id") << QStringList{"previews"} << 2;
        QTest::newRow("previews, bad screen")
            << QStringList{"previews", "--id", "1", "--screen", "wide"} << 1;
        QTest::newRow("reimport, bad type")
            << QStringList{"reimport", "--id", "1", "--types", ".png"} << 1;
        QTest::newRow("reimport, no type")
            << QStringList{"reimport", "--id", "1", "--types", ""} << 1;
        QTest::newRow("unknown status") << QStringList{"list", "--status", "暂停"} << 1;
        QTest::newRow("stray argument") << QStringList{"list", "extra"} << 2;
        QTest::newRow("import, blank name")
            << QStringList{"import", "--name", "  ", "--folder", "."} << 1;
        // A name of 51 characters is refused.
        QTest::newRow("import, name too long")
            << QStringList{"import", "--name", QString(51, QChar(u'名')), "--folder", "."} << 1;
    }

    // Any refusal must leave the list output byte for byte the same and the single photo in place.
    void deskCommandRefusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        fixture.writePhoto("甲/1.jpg", 60, 40);
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).exitCode, 0);
        const QByteArray before = Admin({"list"}).out.toUtf8();
        const Result result = Admin(args);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(!result.err.isEmpty());
        QVERIFY(result.out.isEmpty());
        QCOMPARE(Admin({"list"}).out.toUtf8(), before);
        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        QCOMPARE(data::LookupValue("photoinfo", "count(*)", "1=1"), QString("1"));
    }

    // Packages set from a script, for the defaults (taken over by the next customer) and
    // for one customer; the sale printed album by album, then the total.
    void packagesAndSummaryForScripts() {
        // Package settings are made before the customer exists, so the import can take them over.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        // The price is printed with two decimals: 15.5 becomes 15.50. Only the album that was set
        // is printed.
        QCOMPARE(Admin({"package", "--default", "--album", "精修相册", "--included", "2", "--price",
                        "15.5"})
                     .out,
                 QString("精修相册\t2\t15.50\n"));
        // --default alone lists all three albums, with empty fields where nothing is set.
        QCOMPARE(Admin({"package", "--default"}).out,
                 QString("精修相册\t2\t15.50\n放大摆台\t\t\n电子相册\t\t\n"));
        for (int i = 1; i <= 4; ++i) fixture.writePhoto(QString("甲/%1.jpg").arg(i), 60, 40);
        // The customer imported now starts from those defaults, as the included count of 2 printed
        // below shows.
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).out,
                 QString("id=1 samples=4\n"));
        // Only the album changed is printed.
        QCOMPARE(Admin({"package", "--id", "1", "--album", "放大摆台", "--included", "1"}).out,
                 QString("放大摆台\t1\t\n"));
        // Only what is given changes; an empty value takes the price away.
        QCOMPARE(Admin({"package", "--id", "1", "--album", "精修相册", "--price", ""}).out,
                 QString("精修相册\t2\t\n"));
        // A leading currency sign is accepted, and the price prints as 20.00.
        QCOMPARE(Admin({"package", "--id", "1", "--album", "精修相册", "--price", "￥20"}).out,
                 QString("精修相册\t2\t20.00\n"));
        // The customer's edits did not touch the defaults: still 2 and 15.50.
        QCOMPARE(Admin({"package", "--default", "--album", "精修相册"}).out,
                 QString("精修相册\t2\t15.50\n"));

        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        // Picks by sample order number: samples 1, 2 and 3 in 精修相册, with 3 picked twice, and
        // sample 4 in both other albums.
        for (const auto& [sample, album] : std::vector<std::pair<int, QString>>{{1, "精修相册"},
                                                                                {2, "精修相册"},
                                                                                {3, "精修相册"},
                                                                                {3, "精修相册"},
                                                                                {4, "放大摆台"},
                                                                                {4, "电子相册"}})
            data::Execute(
                "insert into xcphoto(customerid, photoid, xcmc) select 1, id, '" + album +
                "' from photoinfo where customerid=1 and odrnum=" + QString::number(sample));
        // Closed before the tool reads the database.
        data::CloseConnection();
        // Per album: included, picks, extra over the package, unit price, amount. For 精修相册, 4
        // picks minus 2 included gives 2 extra, and 2 x 20.00 = 40.00. The total line adds 2+1
        // included, 6 picks, 2 extra and 40.00.
        QCOMPARE(Admin({"summary", "--id", "1"}).out, QString("精修相册\t2\t4\t2\t20.00\t40.00\n"
                                                              "放大摆台\t1\t1\t0\t\t\n"
                                                              "电子相册\t\t1\t\t\t\n"
                                                              "合计\t3\t6\t2\t\t40.00\n"));
    }

    // Rows with an empty "says" accept any stderr text, since every string contains the empty one.
    // They are the exit code 2 usage cases.
    void packageRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        const QStringList album{"package", "--id", "1", "--album", "精修相册"};
        QTest::newRow("negative count")
            << album + QStringList{"--included", "-1"} << 1 << "套餐张数不能是负数";
        QTest::newRow("fraction") << album + QStringList{"--included", "1.5"} << 1
                                  << "套餐张数必须是整数";
        QTest::newRow("absurd count")
            << album + QStringList{"--included", "10001"} << 1 << "不能超过10000张";
        QTest::newRow("negative price")
            << album + QStringList{"--price", "-2"} << 1 << "加选单价不能是负数";
        QTest::newRow("three decimals")
            << album + QStringList{"--price", "1.005"} << 1 << "最多两位小数";
        QTest::newRow("not a price")
            << album + QStringList{"--price", "abc"} << 1 << "加选单价必须是数字";
        // The valid count must not be stored when the price beside it is refused.
        QTest::newRow("good count, bad price")
            << album + QStringList{"--included", "5", "--price", "x"} << 1 << "加选单价必须是数字";
        QTest::newRow("unknown album")
            << QStringList{"package", "--id", "1", "--album", "没有", "--included", "1"} << 1
            << "找不到相册: 没有";
        QTest::newRow("nobody") << QStringList{"package", "--id", "9", "--album", "精修相册"} << 1
                                << "找不到客户";
        QTest::newRow("summary of nobody")
            << QStringList{"summary", "--id", "9"} << 1 << "找不到客户";
        QTest::newRow("both kinds") << QStringList{"package", "--id", "1", "--default"} << 2 << "";
        QTest::newRow("neither") << QStringList{"package", "--album", "精修相册"} << 2 << "";
        QTest::newRow("value without album")
            << QStringList{"package", "--default", "--included", "3"} << 2 << "";
        QTest::newRow("summary without id") << QStringList{"summary"} << 2 << "";
    }
    // After any refusal, customer 1's package still shows all three albums empty, so nothing was
    // partly saved.
    void packageRefusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        fixture.writePhoto("甲/1.jpg", 60, 40);
        QCOMPARE(Admin({"import", "--name", "甲", "--folder", fixture.file("甲")}).exitCode, 0);
        const Result result = Admin(args);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(says), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        // Nothing stored.
        QCOMPARE(Admin({"package", "--id", "1"}).out,
                 QString("精修相册\t\t\n放大摆台\t\t\n电子相册\t\t\n"));
    }

    // A run cut short must never leave a half file under a name the next run keeps or
    // refuses: the database and the photos only ever arrive by a rename.
    void filesAppearOnlyWhenComplete() {
        // The demo writes the database and its photos, with the watches already in place.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString photos = fixture.file("样片/演示客户");
        QVERIFY(QDir().mkpath(photos));
        // Both watches exist before the demo starts, so every write of the run is queued.
        FolderWatch top(fixture.path());
        FolderWatch shoot(photos);
        QVERIFY(top.ok() && shoot.ok());
        const Result result = Admin({"demo", fixture.path()});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // function.dll must never be written to under its own name.
        QCOMPARE(top.writtenInPlace(QRegularExpression("^function\\.dll$")), QStringList());
        QCOMPARE(shoot.writtenInPlace(QRegularExpression("^IMG_\\d+\\.jpg$")), QStringList());
        // The photos did arrive, so an empty list above is not just an empty run.
        QVERIFY(QFile::exists(fixture.file("样片/演示客户/IMG_0001.jpg")));
        // Nothing of the building is left behind.
        const QStringList left =
            QDir(fixture.path()).entryList({"*.tmp*"}, QDir::Files | QDir::Hidden) +
            QDir(photos).entryList({"*.tmp*", ".*"}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList());
    }

    // Each row damages the database a different way and names the phrase the refusal must contain.
    void refusedDatabaseSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("not ours") << "text"
                                  << "不是本程序的数据库文件";
        QTest::newRow("newer release") << "newer"
                                       << "新版本";
        QTest::newRow("cut-off copy") << "cut"
                                      << "不完整";
    }
    void refusedDatabaseSaysWhy() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString db = fixture.file("function.dll");
        QCOMPARE(Admin({"init"}).exitCode, 0);
        if (kind == "newer") {
            QCOMPARE(data::OpenConnection(db), data::OpenResult::Opened);
            // Sets SQLite's user_version to 99, which the tool must read as coming from a newer
            // release.
            data::Execute("pragma user_version = 99");
            data::CloseConnection();
        } else {
            QFile file(db);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (kind == "text") {
                // Emptied, then filled with plain text, so the file is no SQLite database at all.
                QVERIFY(file.resize(0));
                file.write("a spreadsheet, perhaps\n");
            } else {
                // Truncated to half its size.
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        // Taken after the damage: the refused import must leave the file exactly as it found it.
        const QByteArray before = testing_support::FileDigest(db);
        const Result result = Admin({"import", "--name", "甲", "--folder", fixture.path()});
        QCOMPARE(result.exitCode, 1);
        // The message gives the reason and names the database path.
        QVERIFY2(result.err.contains(says) && result.err.contains(db), qPrintable(result.err));
        QCOMPARE(testing_support::FileDigest(db), before);
    }

    // A runtime folder made from anywhere (an installed tool, a script's folder) is
    // complete: the program starts in it, and nothing prints Qt's complaints outside a
    // desktop session.
    void madeFolderStarts_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("customers");
        QTest::newRow("init") << "init" << 0;
        QTest::newRow("demo") << "demo" << 1;
    }
    // The command runs from an unrelated current folder without XDG_RUNTIME_DIR. The folder it
    // makes must hold the resources and start the program cleanly.
    void madeFolderStarts() {
        QFETCH(QString, command);
        QFETCH(int, customers);
        QTemporaryDir elsewhere;
        QTemporaryDir made;
        // A nested target with a space in its name, which the command must create itself.
        const QString folder = made.filePath("影楼/新的 文件夹");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing XDG_RUNTIME_DIR mimics a session outside a desktop. TMPDIR points into a folder
        // the test owns.
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", made.path());
        const QString previous = QDir::currentPath();
        // Anything the command writes by a relative path would land here, and this folder must
        // stay empty.
        QDir::setCurrent(elsewhere.path());
        const Result result = Admin({command, folder}, environment);
        // Restored before any check can return early.
        QDir::setCurrent(previous);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.err, QString());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // The runtime folder's resources must be byte-identical to the installed ones.
        for (const char* file :
             {"icon/ztflag.bmp", "photo/Thumbnails_nophoto.jpg", "help.html", "djclientlogin.htm"})
            QCOMPARE(FileDigest(QDir(folder).filePath(file)),
                     FileDigest(QStringLiteral(VERIMOND_RESOURCES_DIR "/") + file));

        // The program reports the canonical folder and its customer count: 0 after init, 1 after
        // demo.
        const Result shown = testing_support::StartProgram(folder, environment);
        QCOMPARE(shown.exitCode, 0);
        QCOMPARE(shown.out, QString("verimond: shown in %1, customers: %2\n")
                                .arg(QDir(folder).canonicalPath())
                                .arg(customers));
        // The removed variable must not lead to a complaint about it.
        QVERIFY2(!shown.err.contains("XDG_RUNTIME_DIR"), qPrintable(shown.err));
    }

    // A demo that fails half-way takes back what it made, and leaves what was there.
    void failedDemoLeavesNothing_data() {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("photos' parent is a file") << "样片";
        QTest::newRow("photos' folder is a file") << "样片/演示客户";
    }
    // A file placed where the demo needs a folder makes it fail. Afterwards only that file and its
    // parent folder may remain.
    void failedDemoLeavesNothing() {
        QFETCH(QString, blocker);
        QTemporaryDir folder;
        // For "样片" the parent is ".", which already exists. For "样片/演示客户" this creates 样片.
        QVERIFY(QDir(folder.path()).mkpath(QFileInfo(blocker).path()));
        QFile block(folder.filePath(blocker));
        // write returns the number of bytes written: five for "kept\n".
        QVERIFY(block.open(QIODevice::WriteOnly) && block.write("kept\n") == 5);
        block.close();
        const Result result = Admin({"demo", folder.path()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.err.isEmpty());
        QStringList left;
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) left << QDir(folder.path()).relativeFilePath(it.next());
        left.sort();
        // The parent sorts before its child path, so prepending keeps the expected list in the
        // same order as the sorted one.
        QStringList expected = {blocker};
        if (blocker.contains('/')) expected.prepend(QFileInfo(blocker).path());
        QCOMPARE(left, expected);
    }

    void demoMakesTheDemoCustomer() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const Result result = Admin({"demo", fixture.path()});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(data::OpenConnection(fixture.file("function.dll")), data::OpenResult::Opened);
        const QString id = data::LookupValue("customer", "customerid", "customername='演示客户'");
        QVERIFY(!id.isEmpty());
        const int samples = data::LookupValue("photoinfo", "count(*)", "customerid=" + id).toInt();
        // The demo customer gets at least ten samples, and the output reports the same number.
        QVERIFY(samples >= 10);
        QVERIFY(result.out.contains(QString("samples=%1").arg(samples)));
        // A second run refuses rather than making a second demo customer.
        data::CloseConnection();
        QVERIFY(Admin({"demo", fixture.path()}).exitCode != 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAdminTool)
#include "test_admin_tool.moc"
