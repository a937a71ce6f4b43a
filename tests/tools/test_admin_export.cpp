// verimond-admin export: the same products as the output window, from a script.

#include <sys/stat.h>

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtTest>

#include "../output/output_fixture.h"
#include "output/folder_export.h"
#include "output/selection_list.h"
#include "support/admin_process.h"

using testing_support::OutputFixture;

namespace {

using Result = testing_support::AdminResult;
using testing_support::Admin;

}  // namespace

class TestAdminExport : public QObject {
    Q_OBJECT

  private slots:
    // Builds one customer with three photos all picked into one album, then removes one photo and
    // plants a file where the first copy would land. It runs the folder, spreadsheet and PDF
    // exports in turn against the same data.
    void exportsTheThreeProducts() {
        OutputFixture fixture;
        const QString id =
            fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}, {"c.jpg", 96, 64}});
        // Picking all three photos makes three rows in every product, including the row whose
        // photo is deleted below.
        for (int n = 1; n <= 3; ++n) fixture.pick(id, n, "精修相册");
        const QString photos = fixture.photoPath(id);
        // A photo that is picked but absent from disk is the case the export reports as missing
        // and skips.
        QVERIFY(QFile::remove(photos + "/b.jpg"));
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        // With --no-album-name a copy is named number, dash, photo name, so 1-a.jpg is exactly
        // what an earlier export would have left here.
        QFile kept(out + "/1-a.jpg");
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        data::CloseConnection();  // the tool opens the file on its own

        // A folder holding what looks like an earlier copy is left alone unless told.
        const Result refused = Admin({"export", "--id", id, "--folder", out, "--no-album-name"});
        // A refusal exits with 1, and the message names the file found and both options that would
        // let the export go on.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("中已有以前导出的文件(1-a.jpg),没有导出") &&
                     refused.err.contains("--overwrite") && refused.err.contains("--add"),
                 qPrintable(refused.err));
        // The refused run wrote nothing. The planted file keeps its bytes and is the only file in
        // the folder, hidden files included.
        QCOMPARE(testing_support::ReadAll(out + "/1-a.jpg"), QByteArray("kept"));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"1-a.jpg"}));

        // A missing photo is passed over, an existing copy replaced when asked; both are
        // reported.
        const Result folder =
            Admin({"export", "--id", id, "--folder", out, "--no-album-name", "--overwrite"});
        // Copies are numbered by the copies made, not by pick position. Picks a, b and c give
        // 1-a.jpg and 2-c.jpg, with b counted as missing.
        QCOMPARE(folder.exitCode, 0);
        QVERIFY2(folder.err.contains("跳过(文件不存在): " + photos + "/b.jpg") &&
                     folder.err.contains("替换已有文件: " + out + "/1-a.jpg"),
                 qPrintable(folder.err));
        QVERIFY2(folder.out.contains(out + "/2-c.jpg\n") &&
                     folder.out.contains("copied=2 missing=1 kept=0 failed=0"),
                 qPrintable(folder.out));
        // Equal digests show that 1-a.jpg now holds the photo rather than the planted "kept"
        // bytes.
        QCOMPARE(testing_support::FileDigest(out + "/1-a.jpg"),
                 testing_support::FileDigest(photos + "/a.jpg"));
        QVERIFY(QFile::exists(out + "/样片说明.txt"));

        // The spreadsheet lists all three picks, the missing photo among them, hence rows=3.
        const Result xlsx = Admin({"export", "--id", id, "--xlsx", fixture.file("s.xlsx")});
        QCOMPARE(xlsx.exitCode, 0);
        QVERIFY(xlsx.out.contains("rows=3"));
        QVERIFY(QFile::exists(fixture.file("s.xlsx")));
        // An existing file is not replaced.
        QCOMPARE(Admin({"export", "--id", id, "--xlsx", fixture.file("s.xlsx")}).exitCode, 1);

        // Without pictures, three rows fit on one page.
        const Result pdf =
            Admin({"export", "--id", id, "--pdf", fixture.file("l.pdf"), "--no-pictures"});
        QCOMPARE(pdf.exitCode, 0);
        QVERIFY2(pdf.out.contains("rows=3 pages=1"), qPrintable(pdf.out));
        // The text of every page is joined so the title is found wherever the PDF breaks it.
        QVERIFY(testing_support::PdfPages(fixture.file("l.pdf")).join("").contains("选片单"));
    }

    // A list that fills its first page puts the package summary on a page of its own; the
    // count printed is that of the pages written.
    void pdfCountsEveryPageWritten() {
        OutputFixture fixture;
        // Starting from 1, rows grows while rows + 1 entries still paginate to one page. If 25
        // entries fit and 26 do not, the loop stops at rows = 25, so the list fills its first page
        // exactly.
        int rows = 1;
        while (output::PaginateList(rows + 1, false).size() == 1) ++rows;
        std::vector<OutputFixture::Photo> photos;
        for (int n = 1; n <= rows; ++n)
            photos.push_back({QString("%1.jpg").arg(n, 3, 10, QChar('0')), 16, 12});
        const QString id = fixture.addCustomer("甲", photos);
        for (int n = 1; n <= rows; ++n) fixture.pick(id, n, "精修相册");
        // Writes tczs = 1 on the customer's album row through the test's own connection, which is
        // closed afterwards so the tool can open the file itself.
        QSqlQuery package(data::Connection());
        QVERIFY(package.prepare("update customerxc set tczs=? where customerid=? and xcmc=?"));
        package.addBindValue(1);
        package.addBindValue(id.toInt());
        package.addBindValue(QString("精修相册"));
        QVERIFY(package.exec());
        data::CloseConnection();

        const Result pdf =
            Admin({"export", "--id", id, "--pdf", fixture.file("l.pdf"), "--no-pictures"});
        QCOMPARE(pdf.exitCode, 0);
        // Both the pages actually in the file and the count the tool prints must be two.
        QCOMPARE(testing_support::PdfPages(fixture.file("l.pdf")).size(), 2);
        QVERIFY2(pdf.out.contains(QString("rows=%1 pages=2").arg(rows)), qPrintable(pdf.out));
    }

    // An export killed half-way has copied files it never listed in the notes; the next
    // export removes them, so numbers and notes go on without a gap or a stray copy.
    void killedExportLeavesNoUnlistedCopies() {
        // The case needs strace to kill the tool at a chosen point, so it fails outright rather
        // than skipping when strace is absent.
        const QString strace = QStandardPaths::findExecutable("strace");
        QVERIFY2(!strace.isEmpty(), "strace is needed (scripts/install-deps.sh installs it)");
        OutputFixture fixture;
        const QString id = fixture.addCustomer(
            "甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}, {"c.jpg", 96, 64}, {"d.jpg", 96, 64}});
        for (int n = 1; n <= 4; ++n) fixture.pick(id, n, "精修相册");
        const QString out = fixture.file("导出");
        // This name looks like an export's but ends in .bak. It must survive the cleanup of
        // unlisted copies.
        const QString another = out + "/2-精修相册-b.jpg.bak";  // the staff's own file
        QDir().mkpath(out);
        data::CloseConnection();
        const QStringList add = {"export", "--id", id, "--folder", out, "--no-album-name", "--add"};
        // The first --add run into an empty folder makes copies 1 to 4 and lists them in the
        // notes.
        QCOMPARE(Admin(add).exitCode, 0);
        QVERIFY(QFile::copy(out + "/1-a.jpg", another));

        // Killed as its third copy takes its name: two copies made, none listed.
        QProcess killed;
        // strace follows child processes (-f) and throws its trace away. On the third rename call
        // it delivers SIGKILL, so the second run dies after two renames and before writing its
        // notes.
        killed.start(strace,
                     QStringList{"-f", "-o", "/dev/null", "-e", "trace=rename", "-e",
                                 "inject=rename:signal=SIGKILL:when=3", VERIMOND_ADMIN_PATH} +
                         add);
        QVERIFY(killed.waitForFinished(120000));
        // 6-b.jpg existing shows that the two renamed copies from the killed run are on disk.
        QVERIFY(QFile::exists(out + "/6-b.jpg"));

        // The third run names the two stray copies in its messages, removes them and numbers again
        // from 5.
        const Result again = Admin(add);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.err.contains("5-a.jpg, 6-b.jpg"), qPrintable(again.err));
        QStringList copies = QDir(out).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        // The notes are read as GBK text. Each copy counts as listed only when its full path
        // appears in them.
        const QString notes =
            QStringDecoder("GBK")(testing_support::ReadAll(out + "/样片说明.txt"));
        QStringList listed;
        for (const QString& copy : copies)
            if (notes.contains(out + "/" + copy)) listed << copy;
        QCOMPARE(listed, copies);
        // Eight copies without a gap: four from the first run and four from the third, none left
        // from the killed one.
        QCOMPARE(copies, QStringList({"1-a.jpg", "2-b.jpg", "3-c.jpg", "4-d.jpg", "5-a.jpg",
                                      "6-b.jpg", "7-c.jpg", "8-d.jpg"}));
        // The .bak file does not match *.jpg, and the cleanup left it in place.
        QVERIFY(QFile::exists(another));
    }

    void failedCopyExitsNonZero() {
        OutputFixture fixture;
        const QString id = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        // 0x5a5a is a character that takes three bytes in UTF-8, so the album name is 300 bytes.
        // With the album name in each copy's file name, that exceeds the 255-byte name limit of
        // common Linux file systems.
        fixture.pick(id, 1, QString(100, QChar(0x5a5a)));  // a name too long for the disk
        data::CloseConnection();
        const Result result = Admin({"export", "--id", id, "--folder", fixture.file("out")});
        // The failed copy makes the whole export exit 1, and the error says the file name is too
        // long.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("文件名太长"), qPrintable(result.err));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Combinations or values the tool rejects as given exit 2. An unknown customer and an
        // empty or blank folder exit 1.
        QTest::newRow("no product") << QStringList{"export", "--id", "1"} << 2;
        QTest::newRow("two products")
            << QStringList{"export", "--id", "1", "--xlsx", "a.xlsx", "--pdf", "a.pdf"} << 2;
        QTest::newRow("folder flag without folder")
            << QStringList{"export", "--id", "1", "--xlsx", "a.xlsx", "--no-notes"} << 2;
        QTest::newRow("pictures flag without pdf")
            << QStringList{"export", "--id", "1", "--xlsx", "a.xlsx", "--no-pictures"} << 2;
        // An id carrying SQL text is refused as not a number rather than passed on.
        QTest::newRow("id not a number")
            << QStringList{"export", "--id", "1 or 1=1", "--xlsx", "a.xlsx"} << 2;
        QTest::newRow("unknown customer")
            << QStringList{"export", "--id", "42", "--xlsx", "a.xlsx"} << 1;
        QTest::newRow("overwrite and add")
            << QStringList{"export", "--id", "1", "--folder", "out", "--overwrite", "--add"} << 2;
        QTest::newRow("add without folder")
            << QStringList{"export", "--id", "1", "--xlsx", "a.xlsx", "--add"} << 2;
        // An unset variable in a script must not mean the current folder.
        QTest::newRow("empty folder") << QStringList{"export", "--id", "1", "--folder", ""} << 1;
        QTest::newRow("blank folder") << QStringList{"export", "--id", "1", "--folder", " "} << 1;
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        OutputFixture fixture;
        const QString id = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        // The customer must get id 1, so that rows naming id 1 reach it and 42 stays unknown.
        QCOMPARE(id, QString("1"));
        fixture.pick(id, 1, "精修相册");
        data::CloseConnection();
        // Listing the fixture's directory before and after, hidden entries included, shows that
        // the refused run created nothing there.
        const QStringList before = QDir(fixture.path()).entryList(QDir::AllEntries | QDir::Hidden);
        const Result result = Admin(args);
        QCOMPARE(result.exitCode, exitCode);
        // Every refusal, whatever its exit code, must explain itself on standard error.
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(QDir(fixture.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // Running a script's export again into its folder: refused unless told to replace the
    // copies or to add after them; the notes then describe what is in the folder.
    void exportAgainIntoTheSameFolder_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("notesLines");
        // One plain export of two picks leaves two copies named with the album, a file-name list
        // and the notes.
        const QStringList once{"1-精修相册-a.jpg", "2-精修相册-b.jpg", "文件名列表.txt",
                               "样片说明.txt"};
        // A bare rerun is refused and changes nothing. The notes keep one CR LF line per copy, two
        // in all.
        QTest::newRow("no option") << "" << 1 << once << 2;
        QTest::newRow("--overwrite") << "--overwrite" << 0 << once << 2;
        // --add numbers the new copies 3 and 4 after the existing ones, and the notes grow to four
        // lines.
        QTest::newRow("--add") << "--add" << 0
                               << QStringList{"1-精修相册-a.jpg", "2-精修相册-b.jpg",
                                              "3-精修相册-a.jpg", "4-精修相册-b.jpg",
                                              "文件名列表.txt",   "样片说明.txt"}
                               << 4;
    }
    void exportAgainIntoTheSameFolder() {
        QFETCH(QString, option);
        QFETCH(int, exitCode);
        QFETCH(QStringList, files);
        QFETCH(int, notesLines);
        OutputFixture fixture;
        const QString id = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        fixture.pick(id, 1, "精修相册");
        fixture.pick(id, 2, "精修相册");
        data::CloseConnection();
        const QString out = fixture.file("导出");
        QCOMPARE(Admin({"export", "--id", id, "--folder", out}).exitCode, 0);
        QStringList again{"export", "--id", id, "--folder", out};
        if (!option.isEmpty()) again << option;
        const Result result = Admin(again);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        // Lines are counted by CR LF, one for each copy the notes describe.
        QCOMPARE(testing_support::ReadAll(out + "/样片说明.txt").count("\r\n"), notesLines);
    }

    // Two scripts exporting into one folder at the same moment: one of them exports, the
    // other is refused (the folder is busy, or holds the first one's export by then).
    void twoExportsAtOnce() {
        OutputFixture fixture;
        std::vector<OutputFixture::Photo> photos;
        // Forty larger photos give each export more to copy, which lengthens the time both runs
        // are in the folder together.
        for (int i = 0; i < 40; ++i)
            photos.push_back({QString("%1.jpg").arg(i, 2, 10, QChar('0')), 400, 300});
        const QString id = fixture.addCustomer("甲", photos);
        for (int n = 1; n <= 40; ++n) fixture.pick(id, n, "精修相册");
        data::CloseConnection();
        const QString out = fixture.file("导出");
        QProcess first, second;
        // Both processes are started before either is waited on, so they run at the same time.
        for (QProcess* process : {&first, &second})
            process->start(VERIMOND_ADMIN_PATH, {"export", "--id", id, "--folder", out});
        for (QProcess* process : {&first, &second}) QVERIFY(process->waitForFinished(300000));
        // A sum of 1 means one run exited 0 and the other was refused with 1.
        QCOMPARE(first.exitCode() + second.exitCode(), 1);
        const QString refused =
            QString::fromUtf8((first.exitCode() ? first : second).readAllStandardError());
        QVERIFY2(refused.contains("另一个导出正在写入文件夹" + out) ||
                     refused.contains("中已有以前导出的文件"),
                 qPrintable(refused));
        // Forty copies plus the file-name list and the notes: one export's worth, not two.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 40 + 2);
        // The notes describe 40 copies, not 80.
        QCOMPARE(testing_support::ReadAll(out + "/样片说明.txt").count("\r\n"), 40);
    }

    // The folder's lock holds across programs: a script is refused while the output window
    // (here this test) exports into the folder.
    void busyFolderIsRefusedAtOnce() {
        OutputFixture fixture;
        const QString id = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        fixture.pick(id, 1, "精修相册");
        data::CloseConnection();
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        {
            // Holding the lock in this scope stands in for the output window exporting into the
            // folder.
            const output::ExportFolderLock window(out);
            QVERIFY(window.isHeld());
            const Result busy = Admin({"export", "--id", id, "--folder", out});
            // The tool fails with 1 at once instead of waiting for the lock.
            QCOMPARE(busy.exitCode, 1);
            QVERIFY2(busy.err.contains("另一个导出正在写入文件夹" + out + ",请等它完成后再导出"),
                     qPrintable(busy.err));
        }
        // Once the scope ends and the lock is released, the same command succeeds.
        QCOMPARE(Admin({"export", "--id", id, "--folder", out}).exitCode, 0);
    }

    // A photo replaced by a pipe must not keep the script waiting.
    void pipeUnderAPhotosNameDoesNotHang() {
        OutputFixture fixture;
        const QString id = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        fixture.pick(id, 1, "精修相册");
        fixture.pick(id, 2, "精修相册");
        const QString photo = fixture.photoPath(id) + "/a.jpg";
        QVERIFY(QFile::remove(photo));
        // A named pipe replaces a.jpg. Opening it for reading would block until some writer
        // appeared.
        QCOMPARE(mkfifo(QFile::encodeName(photo).constData(), 0644), 0);
        data::CloseConnection();
        const Result result = Admin({"export", "--id", id, "--folder", fixture.file("导出")});
        // The unreadable source is a failed copy, so the run exits 1, while b.jpg is still copied.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(
            result.err.contains("复制失败: " + photo) && result.err.contains("源文件不是普通文件"),
            qPrintable(result.err));
        QVERIFY(result.out.contains("copied=1 missing=0 kept=0 failed=1"));
    }
};

QTEST_MAIN(TestAdminExport)
#include "test_admin_export.moc"
