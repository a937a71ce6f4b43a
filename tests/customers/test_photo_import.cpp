// Importing a sample folder and creating a customer with it.

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QtTest>

#include "customers/customer_records.h"
#include "customers/photo_import.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/records.h"
#include "support/file_access.h"
#include "support/runtime_fixture.h"

using namespace customers;
using testing_support::RuntimeFixture;

namespace {

// (file name relative to the fixture, odrnum) of a customer's samples in key order.
QList<QPair<QString, int>> Samples(RuntimeFixture& fixture, const QString& customer) {
    // Rows are read in id order, so the list follows the order samples were written. File names
    // are made relative to the fixture's folder so the expectations do not depend on where the
    // temporary folder lives.
    QList<QPair<QString, int>> samples;
    // The customer id is pasted into the SQL as text, so callers pass it as a string such as "1".
    for (const auto& row :
         data::QueryRows("select filename, odrnum from photoinfo where customerid=" + customer +
                         " order by id"))
        samples << qMakePair(QDir(fixture.path()).relativeFilePath(data::TextOf(row, "filename")),
                             row.value("odrnum").toInt());
    return samples;
}

// Customers 1 and 2, whose samples the cases import.
struct Importing : RuntimeFixture {
    // Only the two customer rows are made here. Each case writes its own photo files before
    // importing.
    Importing() {
        testing_support::AddCustomer(1);
        testing_support::AddCustomer(2);
    }
};

// Builds import options from three tick boxes in the order jpg, jpeg, bmp. Subfolders default to
// off, so a case must pass true to walk below the chosen folder.
ImportOptions Types(bool jpg, bool jpeg, bool bmp, bool subfolders = false) {
    ImportOptions options;
    options.acceptedTypes = AcceptedTypesList(jpg, jpeg, bmp);
    options.includeSubfolders = subfolders;
    return options;
}

// Writes bytes under a name given as raw bytes, which need not be valid UTF-8.
void WriteRawName(const QString& folder, const QByteArray& rawName, const QByteArray& bytes) {
    // encodeName turns the folder into local 8-bit bytes and the raw name is appended unchanged.
    // fopen therefore sees exactly those bytes, and no Qt file call has to decode the name.
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    FILE* out = fopen(path.constData(), "wb");
    // On failure QVERIFY records it and returns from this helper only, so the calling case runs
    // on.
    QVERIFY(out);
    // fwrite counts items of size 1, so its result is the number of bytes written, and a short
    // write fails the comparison.
    QCOMPARE(fwrite(bytes.constData(), 1, bytes.size(), out), size_t(bytes.size()));
    fclose(out);
}

// A file that cannot be opened reads as an empty array, not an error.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteText(const QString& path, const QByteArray& text) {
    // Parent folders are made first, so a path like shoot/notes.txt works even before any photo
    // has created shoot.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// Each case except the first builds its own fixture, so the database and files start over for
// every case.
class TestPhotoImport : public QObject {
    Q_OBJECT

  private slots:
    void acceptedTypesFollowTheBoxes() {
        // Each ticked type adds its extension followed by a comma, including a trailing one.
        // Nothing ticked gives an empty string, not a lone comma.
        QCOMPARE(AcceptedTypesList(true, true, false), QString(".jpg,.jpeg,"));
        QCOMPARE(AcceptedTypesList(false, false, true), QString(".bmp,"));
        QCOMPARE(AcceptedTypesList(false, false, false), QString());
    }

    void importsAcceptedTypesOnceInNameOrder() {
        Importing fixture;
        // b is written before a, and the extensions differ in case. A .png and two text files sit
        // beside them. With jpg and jpeg ticked only a.jpg and b.JPEG match, so a.jpg.txt must be
        // judged by its last extension.
        fixture.writePhoto("shoot/b.JPEG", 300, 200);
        fixture.writePhoto("shoot/a.jpg", 200, 300);
        fixture.writePhoto("shoot/c.bmp", 120, 90);
        fixture.writePhoto("shoot/d.png", 120, 90, "png");
        WriteText(fixture.file("shoot/notes.txt"), "notes");
        WriteText(fixture.file("shoot/a.jpg.txt"), "not a photo");
        const QString folder = fixture.file("shoot");

        // Samples come out a then b, so numbering follows name order, not the order the files were
        // written.
        QCOMPARE(ImportFolder("1", folder, Types(true, true, false)).added, 2);
        QCOMPARE(Samples(fixture, "1"),
                 (QList<QPair<QString, int>>{{"shoot/a.jpg", 1}, {"shoot/b.JPEG", 2}}));
        // Known files are skipped; a newly accepted type is numbered from 1 again.
        QCOMPARE(ImportFolder("1", folder, Types(true, true, false)).added, 0);
        QCOMPARE(ImportFolder("1", folder, Types(true, true, true)).added, 1);
        QCOMPARE(Samples(fixture, "1").last(), qMakePair(QString("shoot/c.bmp"), 1));
        // Nothing ticked imports nothing; another customer may have the same files.
        QCOMPARE(ImportFolder("2", folder, Types(false, false, false)).added, 0);
        // Customer 2 gets a.jpg although customer 1 already has it, so the known-file test is per
        // customer.
        QCOMPARE(ImportFolder("2", folder, Types(true, false, false)).added, 1);
    }

    void oddNamesAndHiddenFiles() {
        Importing fixture;
        fixture.writePhoto("odd/.hidden.jpg", 50, 50);
        // The format is given because the name alone carries no usable extension.
        fixture.writePhoto("odd/.jpg", 50, 50, "jpeg");
        fixture.writePhoto("odd/photo.", 50, 50, "jpeg");
        fixture.writePhoto("odd/O'Brien.jpg", 50, 50);
        // The three names ending in .jpg count, leading dot or not. "photo." has an empty
        // extension and is left out.
        QCOMPARE(ImportFolder("1", fixture.file("odd"), Types(true, false, false)).added, 3);
        // The quote in a path no longer breaks the duplicate test.
        QCOMPARE(ImportFolder("1", fixture.file("odd"), Types(true, false, false)).added, 0);
        // Three rows after two runs shows the second run added none.
        QCOMPARE(Samples(fixture, "1").size(), 3);
    }

    void subfoldersAreNumberedOnTheirOwn() {
        Importing fixture;
        for (const char* name :
             {"top/1.jpg", "top/2.jpg", "top/3.jpg", "top/sub/4.jpg", "top/sub/5.jpg"})
            fixture.writePhoto(name, 40, 30);
        // Without subfolders only the three top files count. With them, customer 2 gets all five.
        QCOMPARE(ImportFolder("1", fixture.file("top"), Types(true, false, false, false)).added, 3);
        QCOMPARE(ImportFolder("2", fixture.file("top"), Types(true, false, false, true)).added, 5);
        // odrnum restarts at 1 in sub, so 4.jpg is 1 and 5.jpg is 2: numbering is per folder.
        QCOMPARE(Samples(fixture, "2"), (QList<QPair<QString, int>>{{"top/1.jpg", 1},
                                                                    {"top/2.jpg", 2},
                                                                    {"top/3.jpg", 3},
                                                                    {"top/sub/4.jpg", 1},
                                                                    {"top/sub/5.jpg", 2}}));
    }

    void linksDoNotLoopAndEmptyFolderTextImportsNothing() {
        Importing fixture;
        fixture.writePhoto("loop/a.jpg", 40, 30);
        // loop/again points back at loop itself. Following it would revisit a.jpg without end, yet
        // exactly one sample results.
        QVERIFY(QFile::link(fixture.file("loop"), fixture.file("loop/again")));
        QCOMPARE(ImportFolder("1", fixture.file("loop"), Types(true, false, false, true)).added, 1);
        // Empty text, blank text and a folder that does not exist each add nothing rather than
        // throwing.
        QCOMPARE(ImportFolder("1", "", Types(true, true, true, true)).added, 0);
        QCOMPARE(ImportFolder("1", "   ", Types(true, true, true, true)).added, 0);
        QCOMPARE(ImportFolder("1", fixture.file("nowhere"), Types(true, true, true, true)).added,
                 0);
    }

    // Subfolders are walked only inside the chosen folder; what is left out is reported
    // with its name and how many there are.
    void subfoldersStayInsideTheChosenFolder_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("report");  // %1: the left-out folder; empty: no report
        QTest::newRow("link to the folder above")
            << "up" << 2 << "有1个子文件夹是指向样片文件夹以外的链接,没有导入:\n%1";
        QTest::newRow("link into /proc")
            << "proc" << 2 << "有1个子文件夹是指向样片文件夹以外的链接,没有导入:\n%1";
        // Links that lead back inside top are handled without a report, and the count stays at
        // two.
        QTest::newRow("link loop") << "loop" << 2 << "";
        QTest::newRow("link inside") << "inside" << 2 << "";
        QTest::newRow("unreadable subfolder")
            << "locked" << 2
            << "有1个文件夹无法打开,其中的照片没有导入:\n%1 (没有权限)\n"
               "请检查文件夹的权限后,点击\"更新目录\"补充导入。";
        QTest::newRow("earlier export")
            << "export" << 2 << "有1个子文件夹是导出的选片结果(含样片说明.txt),没有导入:\n%1";
    }
    void subfoldersStayInsideTheChosenFolder() {
        QFETCH(QString, tree);
        QFETCH(int, added);
        QFETCH(QString, report);
        Importing fixture;
        // top/a.jpg and top/sub/b.jpg are the customer's; beside/x.jpg is someone else's.
        fixture.writePhoto("top/a.jpg", 40, 30);
        fixture.writePhoto("top/sub/b.jpg", 40, 30);
        fixture.writePhoto("beside/x.jpg", 40, 30);
        const QString top = fixture.file("top");
        QString leftOut;
        if (tree == "up") {
            leftOut = top + "/up";
            // ".." from top leads to the fixture's folder, which holds beside/x.jpg. Importing
            // through it would add someone else's photo.
            QVERIFY(QFile::link("..", leftOut));
        } else if (tree == "proc") {
            // The fixture's folder is current: this link leads to everything beside top.
            leftOut = top + "/cwd";
            QVERIFY(QFile::link("/proc/self/cwd", leftOut));
        } else if (tree == "loop") {
            // back points from sub up to top and here points at sub itself. Both are loops, and
            // neither is reported.
            QVERIFY(QFile::link("..", top + "/sub/back"));
            QVERIFY(QFile::link(".", top + "/sub/here"));
        } else if (tree == "inside") {
            // again is a second way into sub. b.jpg must still be a single sample.
            QVERIFY(QFile::link("sub", top + "/again"));
        } else if (tree == "locked") {
            fixture.writePhoto("top/locked/c.jpg", 40, 30);
            leftOut = top + "/locked";
            // With no permissions, locked cannot be listed, so c.jpg is never seen and the folder
            // is reported.
            QVERIFY(QFile::setPermissions(leftOut, QFileDevice::Permissions()));
        } else if (tree == "export") {
            // A subfolder that holds 样片说明.txt counts as an earlier export, so its photo is left
            // out even though it sits inside top.
            fixture.writePhoto("top/王女士/1-精修相册-a.jpg", 40, 30);
            WriteText(top + "/王女士/样片说明.txt", "1   精修相册   ...\r\n");
            leftOut = top + "/王女士";
        }
        ImportResult result;
        {
            // The braces end the OrdinaryFileAccess scope right after the import, before
            // permissions are put back.
            testing_support::OrdinaryFileAccess ordinary;
            result = ImportFolder("1", top, Types(true, false, false, true));
        }
        // Permissions are restored before any check, because a failing QCOMPARE returns from the
        // slot. That would leave a folder the fixture cannot remove.
        if (tree == "locked")
            QFile::setPermissions(
                leftOut, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(result.added, added);
        QStringList names;
        for (const auto& sample : Samples(fixture, "1"))
            names << QFileInfo(sample.first).fileName();
        // Sorted, because the order in which top and sub are walked is not what this case checks.
        names.sort();
        QCOMPARE(names, QStringList({"a.jpg", "b.jpg"}));
        // An empty report in the row means UnreadableNamesText must give an empty string.
        QCOMPARE(UnreadableNamesText(result.unreadable),
                 report.isEmpty() ? QString() : report.arg(leftOut));
    }

    void namesThatAreNotUtf8AreReported() {
        Importing fixture;
        const QString folder = fixture.file("gbk");
        // The bytes of a real jpg are reused, so the raw-named file decodes like any photo.
        const QByteArray photo = ReadAll(fixture.writePhoto("gbk/ok.jpg", 40, 30));
        const QByteArray wedding = "\xbb\xe9\xc9\xb4";  // 婚纱 in GBK
        // Names Qt cannot address are removed by hand, or the temporary folder stays behind.
        struct RawCleanup {
            QByteArray folder, file, text, subfolder;
            ~RawCleanup() {
                unlink((folder + '/' + file).constData());
                unlink((folder + '/' + text).constData());
                rmdir((folder + '/' + subfolder).constData());
            }
        } cleanup{QFile::encodeName(folder), wedding + "01.jpg", wedding + ".txt", wedding};
        WriteRawName(folder, wedding + "01.jpg", photo);
        WriteRawName(folder, wedding + ".txt", "notes");  // a type that is not imported anyway
        // A raw-named subfolder is made too. It only matters once subfolders are walked.
        QCOMPARE(mkdir((QFile::encodeName(folder) + '/' + wedding).constData(), 0755), 0);

        const ImportResult flat = ImportFolder("1", folder, Types(true, false, false));
        QCOMPARE(flat.added, 1);
        // Without subfolders the raw-named photo is the one unreadable entry: the .txt is not an
        // accepted type, and the subfolder is never visited.
        QCOMPARE(flat.unreadable.size(), size_t(1));
        // The reported path gives the name in readable form, so the message can show it.
        QCOMPARE(flat.unreadable[0].path, folder + "/婚纱01.jpg");
        QVERIFY(!flat.unreadable[0].isFolder);
        QVERIFY(
            UnreadableNamesText(flat.unreadable).startsWith("有1个照片文件的名称不是UTF-8编码"));

        // With subfolders, the folder that cannot be entered is reported too.
        const ImportResult deep = ImportFolder("2", folder, Types(true, false, false, true));
        // Only ok.jpg is added. The raw-named photo is reported, not imported.
        QCOMPARE(deep.added, 1);
        // Two entries now: the photo and the subfolder that cannot be entered.
        QCOMPARE(deep.unreadable.size(), size_t(2));
        QVERIFY(UnreadableNamesText(deep.unreadable).startsWith("有1个照片文件和1个子文件夹"));
        QVERIFY(UnreadableNamesText({}).isEmpty());
    }

    void foldersAreStoredNormalised_data() {
        QTest::addColumn<QString>("typed");  // after the fixture's folder
        QTest::newRow("trailing slash") << "/shoot/";
        QTest::newRow("doubled slashes") << "//shoot//";
        QTest::newRow("dot parts") << "/./shoot/.";
        QTest::newRow("already clean") << "/shoot";
    }
    void foldersAreStoredNormalised() {
        QFETCH(QString, typed);
        RuntimeFixture fixture;
        fixture.writePhoto("shoot/a.jpg", 40, 30);
        fixture.writePhoto("other/b.jpg", 40, 30);
        // file() gives the clean path, the form every spelling in the rows must be stored as.
        const QString clean = fixture.file("shoot");
        const CreatedCustomer created =
            CreateCustomer({"王", fixture.path() + typed, ""}, Types(true, false, false));
        QCOMPARE(LoadCustomer(created.id)->photoPath, clean);
        QCOMPARE(data::QueryRows("select filename from photoinfo").front().value(0).toString(),
                 clean + "/a.jpg");
        // Imported again under any spelling, the known photo stays one sample.
        QCOMPARE(
            ReimportCustomer(created.id, fixture.path() + typed, Types(true, false, false))->added,
            0);
        // The new path has doubled and trailing slashes and a "..". SaveCustomer returns true on
        // success.
        QVERIFY(SaveCustomer(created.id, {"王", fixture.path() + "/" + typed + "/../other/", ""}));
        // ".." stays: a link may stand before it.
        QCOMPARE(LoadCustomer(created.id)->photoPath, clean + "/../other");
    }

    void anotherProgramWritesWhileThumbnailsAreMade() {
        RuntimeFixture fixture;
        fixture.writePhoto("first/a.jpg", 60, 40);
        // This customer exists first, so the second program has an id to act on.
        const qint64 other =
            CreateCustomer({"先来的客户", fixture.file("first"), ""}, Types(true, false, false)).id;
        for (int i = 0; i < 4; ++i) fixture.writePhoto(QString("big/%1.jpg").arg(i), 1600, 1200);

        // A second program changes the database while this import decodes its photos.
        int exitCode = -1;
        QString errors;
        const CreatedCustomer created = CreateCustomer(
            {"后来的客户", fixture.file("big"), ""}, Types(true, false, false),
            [&](int done, int, const QString&) {
                // The second program runs once, when the first of four photos is done, so its
                // write lands in the middle of the import.
                if (done != 1 || exitCode != -1) return;
                QProcess admin;
                // The program starts in the fixture's folder, where this test's files live.
                admin.setWorkingDirectory(fixture.path());
                admin.start(VERIMOND_ADMIN_PATH, {"status", "--id", QString::number(other)});
                // The progress callback blocks for up to 60000 ms while the program runs.
                QVERIFY(admin.waitForFinished(60000));
                exitCode = admin.exitCode();
                errors = QString::fromUtf8(admin.readAllStandardError());
            });
        // If the program failed, its standard error is shown with the failure.
        QVERIFY2(exitCode == 0, qPrintable(errors));
        // Both writes stay: all four samples, and the other customer's staus set to 关闭 by the
        // program.
        QCOMPARE(created.samples, 4);
        QCOMPARE(data::LookupValue("customer", "staus", "customerid=" + QString::number(other)),
                 QString("关闭"));
    }

    void undecodablePhotoStillBecomesASample() {
        Importing fixture;
        // A file named like a jpg whose content cannot be decoded still becomes one sample.
        WriteText(fixture.file("bad/broken.jpg"), "\xff\xd8 cut short");
        QCOMPARE(ImportFolder("1", fixture.file("bad"), Types(true, false, false)).added, 1);
        const QByteArray bmp = data::QueryRows("select photofile from photoinfo")
                                   .front()
                                   .value("photofile")
                                   .toByteArray();
        QImage thumbnail;
        // The stored thumbnail is a BMP of 105 by 80, made even though the photo itself could not
        // be read.
        QVERIFY(thumbnail.loadFromData(bmp, "BMP"));
        QCOMPARE(thumbnail.size(), QSize(105, 80));
    }

    void manyFilesKeepListingOrder() {
        Importing fixture;
        QList<QPair<QString, int>> expected;
        for (int i = 0; i < 40; ++i) {
            // Sizes vary so the pool finishes them out of order.
            const QString name = QString("many/%1.jpg").arg(i, 3, 10, QChar('0'));
            // Widths cycle 60, 460, 860, 1260, 1660 and heights 50, 350, 650, so decoding times
            // differ.
            fixture.writePhoto(name, 60 + (i % 5) * 400, 50 + (i % 3) * 300);
            expected << qMakePair(name, i + 1);
        }
        // Progress counts up without gaps and names the file being read.
        int lastDone = 0;
        QCOMPARE(ImportFolder("1", fixture.file("many"), Types(true, false, false),
                              [&](int done, int total, const QString& item) {
                                  QCOMPARE(total, 40);
                                  // done may repeat but never jumps by more than one.
                                  QVERIFY(done == lastDone || done == lastDone + 1);
                                  // done counts finished files, so expected[done] is the next one.
                                  // At done equal to total there is no next file, so the name is
                                  // not checked.
                                  if (done < total)
                                      QCOMPARE(item, QFileInfo(expected[done].first).fileName());
                                  lastDone = done;
                              })
                     .added,
                 40);
        // The last report has done equal to 40.
        QCOMPARE(lastDone, 40);
        QCOMPARE(Samples(fixture, "1"), expected);
    }

    void createCustomerIsAllOrNothing() {
        RuntimeFixture fixture;
        fixture.writePhoto("new/a.jpg", 80, 60);
        const CreatedCustomer created =
            CreateCustomer({"王小姐", fixture.file("new"), "婚纱照"}, Types(true, false, false));
        QCOMPARE(created.samples, 1);
        const QString id = QString::number(created.id);
        // A new customer's staus reads 正常.
        QCOMPARE(data::LookupValue("customer", "staus", "customerid=" + id), QString("正常"));
        QStringList albums;
        for (const auto& row :
             data::QueryRows("select xcmc from customerxc where customerid=" + id + " order by id"))
            albums << data::TextOf(row, "xcmc");
        QStringList defaults;
        for (const auto& row : data::QueryRows("select xcmc from xclib order by id"))
            defaults << data::TextOf(row, "xcmc");
        // The new customer's albums equal the xclib rows, in id order.
        QCOMPARE(albums, defaults);

        // An undecodable photo with no placeholder to stand in ends the import: nothing stays.
        WriteText(fixture.file("fail/broken.jpg"), "not a jpeg");
        fixture.writePhoto("fail/good.jpg", 80, 60);
        // Removing the placeholder makes broken.jpg fatal, unlike
        // undecodablePhotoStillBecomesASample, where a thumbnail is still stored.
        QVERIFY(QFile::remove(fixture.file("photo/Thumbnails_nophoto.jpg")));
        QVERIFY_THROWS_EXCEPTION(
            data::VerimondError,
            CreateCustomer({"李先生", fixture.file("fail"), ""}, Types(true, false, false)));
        // After the throw there is no customer named 李先生. photoinfo and customerxc hold only the
        // first customer's one sample and default albums.
        QCOMPARE(data::LookupValue("customer", "customerid", "customername='李先生'"), QString());
        QCOMPARE(data::QueryRows("select * from photoinfo").size(), size_t(1));
        QCOMPARE(data::QueryRows("select * from customerxc").size(), size_t(defaults.size()));
    }
};

// Generates main, which runs every private slot. Each _data slot feeds rows to the slot of the
// same name.
QTEST_MAIN(TestPhotoImport)
#include "test_photo_import.moc"
