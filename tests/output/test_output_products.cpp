// The three products on real files: the folder of copies with its notes, the .xlsx read
// back by openpyxl, and the printed list as PDF read back by poppler.

#include <sys/stat.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "output/folder_export.h"
#include "output/selection_list.h"
#include "output/spreadsheet.h"
#include "output_fixture.h"

using testing_support::FileDigest;
using testing_support::OutputFixture;
using testing_support::ReadAll;

namespace {

// Answers from a script and records what was asked.
class ScriptedQuestions : public output::ExportQuestions {
  public:
    // Records the missing source with a "missing " prefix and answers with goOn.
    bool GoOnPastMissing(const QString& source) override {
        asked << "missing " + source;
        return goOn;
    }
    // Records the existing target with an "exists " prefix and answers with replace.
    bool Overwrite(const QString& newPath) override {
        asked << "exists " + newPath;
        return replace;
    }
    // Records each step as "done/total" and ignores the name, so tests can compare the whole
    // sequence of steps.
    void Progress(int done, int total, const QString&) override {
        progress << QString("%1/%2").arg(done).arg(total);
    }
    // By default the script goes on past missing photos and replaces existing files.
    bool goOn = true;
    bool replace = true;
    QStringList asked;
    QStringList progress;
};

// The notes file is decoded as GB18030, and every line, the last included, ends in CRLF; the final
// CRLF is chopped before splitting, or the split would end with an empty string. An empty file
// gives an empty list instead of one empty line.
QStringList NotesLines(const QString& folder) {
    QStringDecoder decoder("GB18030");
    QString text = decoder.decode(ReadAll(folder + "/样片说明.txt"));
    if (text.isEmpty()) return {};
    Q_ASSERT(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
}

// Hidden is needed so that leftover and lock files whose names start with a dot are listed;
// folders are left out, and the names come back sorted.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestOutputProducts : public QObject {
    Q_OBJECT

  private slots:
    // The picks take sample 2 into 放大摆台, then samples 1 and 2 into 精修相册, and the note is set on
    // sample 2. The copies are numbered 1 to 3 in pick order and named number-album-original name.
    void folderExportCopiesAndNotes() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer(
            "甲", {{"IMG_0012.jpg", 96, 64}, {"IMG_0045.jpg", 64, 96}, {"IMG_0050.jpg", 96, 64}});
        fixture.pick(a, 2, "放大摆台");
        fixture.pick(a, 1, "精修相册");
        fixture.pick(a, 2, "精修相册");
        fixture.setNote(a, 2, "做封面");
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        QVERIFY(result.ok());
        QVERIFY(questions.asked.isEmpty());
        // One progress step is reported per copy, three in all here.
        QCOMPARE(questions.progress, QStringList({"1/3", "2/3", "3/3"}));
        QCOMPARE(output::ClosingMessage(result), QString("导出成功"));
        // FilesIn sorts by name, so the numbered copies come before the two text files.
        QCOMPARE(FilesIn(out),
                 QStringList({"1-放大摆台-IMG_0045.jpg", "2-精修相册-IMG_0012.jpg",
                              "3-精修相册-IMG_0045.jpg", "文件名列表.txt", "样片说明.txt"}));
        const QString photos = fixture.photoPath(a);
        // The copy must be byte for byte the sample's photo.
        QCOMPARE(FileDigest(out + "/3-精修相册-IMG_0045.jpg"),
                 FileDigest(photos + "/IMG_0045.jpg"));
        // Each notes line is number, album, full copy path and note, joined by three spaces.
        // Sample 2's note appears on both of its picks, and a pick without a note leaves the
        // trailing spaces.
        QCOMPARE(NotesLines(out),
                 QStringList({"1   放大摆台   " + out + "/1-放大摆台-IMG_0045.jpg   做封面",
                              "2   精修相册   " + out + "/2-精修相册-IMG_0012.jpg   ",
                              "3   精修相册   " + out + "/3-精修相册-IMG_0045.jpg   做封面"}));
        // The name list groups picks by album, in the order each album was first picked, gives
        // names without their extension, and is encoded the same way as the notes.
        QCOMPARE(ReadAll(out + "/文件名列表.txt"),
                 output::EncodeNotesText({"放大摆台: IMG_0045", "精修相册: IMG_0012, IMG_0045"}));

        // Without the notes option, only the copies are written.
        const QString bare = fixture.file("bare");
        QDir().mkpath(bare);
        output::ExportOptions options;
        options.writeNotes = false;
        // With both naming parts off, each copy is named by its number alone.
        options.naming = {false, false};
        output::ExportToFolder(fixture.customer(a), bare, options, questions);
        QCOMPARE(FilesIn(bare), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    }

    void numbersStayGaplessAfterAKeptFile() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        fixture.pick(a, 2, "精修相册");
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        // A file already stands at the name the first pick will take.
        QFile existing(out + "/1-精修相册-a.jpg");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        ScriptedQuestions questions;
        // The scripted answer is No, so the existing file must keep its content and appear in
        // kept.
        questions.replace = false;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        QCOMPARE(questions.asked, QStringList({"exists " + out + "/1-精修相册-a.jpg"}));
        QCOMPARE(result.kept, QStringList({out + "/1-精修相册-a.jpg"}));
        QCOMPARE(ReadAll(out + "/1-精修相册-a.jpg"), QByteArray("kept"));
        // The next copy takes the number the kept one would have used.
        QCOMPARE(result.copied, QStringList({out + "/1-精修相册-b.jpg"}));
        // The notes list only what was actually copied, so the kept file gets no line.
        QCOMPARE(NotesLines(out), QStringList({"1   精修相册   " + out + "/1-精修相册-b.jpg   "}));

        // A second export into the same folder asks about each target; Yes replaces them.
        ScriptedQuestions again;
        // The default script answers Yes, so the earlier file at 1-精修相册-a.jpg is replaced by the
        // photo's own bytes.
        const output::ExportResult replaced =
            output::ExportToFolder(fixture.customer(a), out, {}, again);
        QCOMPARE(again.asked.size(), 1);  // 1-精修相册-a.jpg; 2-精修相册-b.jpg is new
        QCOMPARE(replaced.copied.size(), 2);
        QCOMPARE(FileDigest(out + "/1-精修相册-a.jpg"),
                 FileDigest(fixture.photoPath(a) + "/a.jpg"));
    }

    void missingSource() {
        OutputFixture fixture;
        const QString a =
            fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}, {"c.jpg", 96, 64}});
        // Samples a, b and c are each picked once into the same album.
        for (int n = 1; n <= 3; ++n) fixture.pick(a, n, "精修相册");
        const QString missing = fixture.photoPath(a) + "/b.jpg";
        QVERIFY(QFile::remove(missing));

        // Yes: the pick is passed over and uses no number.
        const QString yes = fixture.file("yes");
        QDir().mkpath(yes);
        ScriptedQuestions goOn;
        const output::ExportResult passed =
            output::ExportToFolder(fixture.customer(a), yes, {}, goOn);
        // The question about a missing source carries its full path, and the path is listed in
        // missing.
        QCOMPARE(goOn.asked, QStringList({"missing " + missing}));
        QCOMPARE(passed.missing, QStringList({missing}));
        // Passing b over leaves the numbers gapless: c becomes 2.
        QCOMPARE(NotesLines(yes), QStringList({"1   精修相册   " + yes + "/1-精修相册-a.jpg   ",
                                               "2   精修相册   " + yes + "/2-精修相册-c.jpg   "}));

        // No: the export stops at once; what was copied stays, no notes are written.
        const QString no = fixture.file("no");
        QDir().mkpath(no);
        ScriptedQuestions stop;
        // Answering No stops the export at the missing b, after a was already copied.
        stop.goOn = false;
        const output::ExportResult stopped =
            output::ExportToFolder(fixture.customer(a), no, {}, stop);
        QVERIFY(stopped.stopped);
        // Only the copy made before stopping is left; neither text file is written.
        QCOMPARE(FilesIn(no), QStringList({"1-精修相册-a.jpg"}));
    }

    void emptySelectionWritesEmptyNotes() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        // An export with no picks still counts as a success and writes both text files, the notes
        // one with zero bytes.
        QCOMPARE(output::ClosingMessage(result), QString("导出成功"));
        QCOMPARE(FilesIn(out), QStringList({"文件名列表.txt", "样片说明.txt"}));
        QCOMPARE(QFileInfo(out + "/样片说明.txt").size(), 0);
    }

    void failedCopyIsNotClaimed() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        // An album name longer than a file name may be: its copy is refused by the disk.
        const QString tooLong = QString(100, QChar(0x5a5a));
        fixture.pick(a, 1, tooLong);
        fixture.pick(a, 2, "精修相册");
        // A folder in the way of a copy's name.
        const QString out = fixture.file("导出");
        // The first pick fails and takes no number, so the second gets 1 and the repeat gets 2;
        // this folder stands at the name the repeat will try.
        QDir().mkpath(out + "/2-精修相册-b.jpg");
        fixture.pick(a, 2, "精修相册");
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        QVERIFY(!result.ok());
        // Failures are listed in pick order, each with its reason.
        QCOMPARE(result.failures.size(), size_t(2));
        QCOMPARE(result.failures[0].reason, QString("文件名太长"));
        QCOMPARE(result.failures[1].reason, QString("同名的文件夹已存在"));
        // The failed pick used no number: the next one is 1, its repeat tries 2 (the folder,
        // replaced on Yes, fails) and is not claimed either.
        QCOMPARE(result.copied, QStringList({out + "/1-精修相册-b.jpg"}));
        QCOMPARE(NotesLines(out), QStringList({"1   精修相册   " + out + "/1-精修相册-b.jpg   "}));
        // The closing message counts both the copied file and the failures.
        const QString message = output::ClosingMessage(result);
        QVERIFY2(message.startsWith("导出完成,已复制1个文件,以下2个文件复制失败:"),
                 qPrintable(message));
        // Nothing half-written is left behind.
        for (const QString& name : FilesIn(out)) QVERIFY2(!name.startsWith("."), qPrintable(name));
    }

    // Something that is no regular file under a photo's name is refused at once: a pipe
    // would keep the export waiting for ever.
    void sourcesThatAreNotFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("link to a pipe") << "link";
        QTest::newRow("folder") << "folder";
    }
    void sourcesThatAreNotFiles() {
        QFETCH(QString, kind);
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        fixture.pick(a, 2, "精修相册");
        const QString photo = fixture.photoPath(a) + "/a.jpg";
        // Photo a is replaced by a pipe, a symbolic link to a pipe, or a folder; b stays a normal
        // photo so the export goes on past a.
        QVERIFY(QFile::remove(photo));
        if (kind == "pipe") {
            QCOMPARE(mkfifo(QFile::encodeName(photo).constData(), 0644), 0);
        } else if (kind == "link") {
            QCOMPARE(mkfifo(QFile::encodeName(fixture.file("pipe")).constData(), 0644), 0);
            QVERIFY(QFile::link(fixture.file("pipe"), photo));
        } else {
            QVERIFY(QDir().mkpath(photo));
        }
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        // This is a failure, not a missing-source question, and b still takes number 1 because the
        // failed pick uses no number.
        QCOMPARE(result.failures.size(), size_t(1));
        QCOMPARE(result.failures[0].source, photo);
        QCOMPARE(result.failures[0].reason, QString("源文件不是普通文件"));
        QCOMPARE(result.copied, QStringList({out + "/1-精修相册-b.jpg"}));
    }

    // Half-written copies of an export that was killed are removed by the next; files that
    // only look alike stay.
    void leftoversOfAKilledExportAreRemoved() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        const QString out = fixture.file("导出");
        // This folder carries the same prefix as the leftovers but must survive the cleanup.
        QDir().mkpath(out + "/.verimond-Dir123");
        // A spreadsheet being written into the same folder keeps its temporary file.
        for (const char* name :
             {".verimond-k7Qx2a", ".verimond-export-Zp09aB", ".verimond-export.lock",
              ".verimond-notes", ".verimond-abc", ".verimond-xlsx-Ab12Cd"}) {
            QFile file(out + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half");
        }
        // A symbolic link with the prefix, pointing at a real photo, must survive too.
        QVERIFY(QFile::link(fixture.photoPath(a) + "/a.jpg", out + "/.verimond-Link12"));
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), out, {}, questions);
        QVERIFY(result.ok());
        // After the export the random-suffixed file, the export's own temporary file and the stale
        // lock are gone, while the link, the shorter-suffixed files and the spreadsheet's
        // temporary file remain.
        QCOMPARE(FilesIn(out), QStringList({".verimond-Link12", ".verimond-abc", ".verimond-notes",
                                            ".verimond-xlsx-Ab12Cd", "1-精修相册-a.jpg",
                                            "文件名列表.txt", "样片说明.txt"}));
        QVERIFY(QFileInfo(out + "/.verimond-Dir123").isDir());
    }

    // The copies must never land in the customer's photo folder, where a re-import with
    // subfolders would take them for new samples.
    void exportFolderInsideThePhotoFolder_data() {
        // An empty string is the photo folder itself, and the beside row climbs out of it with
        // "..".
        QTest::addColumn<QString>("folder");  // below the photo folder; "@" a link into it
        QTest::addColumn<bool>("refused");
        QTest::newRow("the photo folder") << "" << true;
        QTest::newRow("a folder inside") << "/王女士" << true;
        QTest::newRow("a deeper new folder") << "/a/b" << true;
        QTest::newRow("a link into it") << "@" << true;
        QTest::newRow("beside it") << "/../导出" << false;
    }
    void exportFolderInsideThePhotoFolder() {
        QFETCH(QString, folder);
        QFETCH(bool, refused);
        OutputFixture fixture;
        const QString a = fixture.addCustomer("王女士", {{"a.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        const QString photos = fixture.photoPath(a);
        QString target = photos + folder;
        // The link row exports to a path outside the photo folder that leads into it, so the
        // refusal must follow links rather than compare path text.
        if (folder == "@") {
            target = fixture.file("link");
            QVERIFY(QFile::link(photos, target));
        }
        // mkpath creates the deeper "a/b" row's folders; the export must still be refused for a
        // folder that did not exist before this test.
        QDir().mkpath(target);
        ScriptedQuestions questions;
        const output::ExportResult result =
            output::ExportToFolder(fixture.customer(a), target, {}, questions);
        // A copy exists only where the export was allowed.
        QCOMPARE(QFile::exists(target + "/1-精修相册-a.jpg"), !refused);
        if (refused)
            QCOMPARE(
                output::ClosingMessage(result),
                "导出文件夹" + target + "在客户的样片文件夹" + photos +
                    "里,以后更新目录时导出的照片会被当成新样片导入,请选择样片文件夹以外的文件夹");
        else
            QCOMPARE(output::ClosingMessage(result), QString("导出成功"));
    }

    void defaultFolderLiesBesideThePhotoFolder() {
        OutputFixture fixture;
        // The photo folder named after the customer, as studios often do, and one that is not.
        const QString named = fixture.addCustomer("王女士", {{"a.jpg", 96, 64}});
        // When the photo folder is named after the customer, the default is that name with "-选片"
        // beside it; otherwise it is the customer's name beside the photo folder.
        QCOMPARE(output::DefaultExportFolder(fixture.customer(named)),
                 fixture.file("shoots/王女士-选片"));
        const QString other = fixture.addCustomer("0501", {{"a.jpg", 96, 64}});
        // Renaming the customer in the database leaves the photo folder named 0501, so the name no
        // longer matches it.
        data::Execute("update customer set customername='李先生' where customerid=" + other);
        QCOMPARE(output::DefaultExportFolder(fixture.customer(other)),
                 fixture.file("shoots/李先生"));
        // A folder stored with a trailing slash before folders were normalised.
        data::Execute("update customer set photopath=photopath || '/' where customerid=" + other);
        // The trailing slash must not change which folder counts as the parent.
        QCOMPARE(output::DefaultExportFolder(fixture.customer(other)),
                 fixture.file("shoots/李先生"));
    }

    // A second export into a folder at the same time is refused, without waiting.
    void oneExportAtATimePerFolder() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        ScriptedQuestions questions;
        {
            // While this lock is held in the inner scope, a second export into the same folder is
            // refused at once instead of waiting.
            const output::ExportFolderLock other(out);
            QVERIFY(other.isHeld());
            const output::ExportResult busy =
                output::ExportToFolder(fixture.customer(a), out, {}, questions);
            QCOMPARE(output::ClosingMessage(busy),
                     "另一个导出正在写入文件夹" + out + ",请等它完成后再导出");
            // The refused export wrote nothing; only the lock file held by the inner scope is
            // there.
            QCOMPARE(FilesIn(out), QStringList({".verimond-export.lock"}));
        }
        // Each export removes its lock file when it is done.
        QCOMPARE(FilesIn(out), QStringList());
        // Once the lock is released at the end of the scope, an export goes through and leaves no
        // lock file behind.
        QVERIFY(output::ExportToFolder(fixture.customer(a), out, {}, questions).ok());
        QCOMPARE(FilesIn(out), QStringList({"1-精修相册-a.jpg", "文件名列表.txt", "样片说明.txt"}));
    }

    // A folder that holds an earlier export: refused, or added to with the numbers going
    // on and the text files describing both exports.
    void earlierExportRefusedOrAddedTo() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}, {"b.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        fixture.pick(a, 2, "放大摆台");
        const QString out = fixture.file("导出");
        QDir().mkpath(out);
        ScriptedQuestions questions;
        // The first export leaves 1-精修相册-a.jpg and 2-放大摆台-b.jpg with both text files.
        QVERIFY(output::ExportToFolder(fixture.customer(a), out, {}, questions).ok());
        QFile other(out + "/客户要求.doc");  // not the export's: no number
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // The folder's contents are kept so the refusal can be shown to have changed nothing.
        const QStringList first = FilesIn(out);

        output::ExportOptions refuse;
        refuse.earlier = output::EarlierExport::Refuse;
        const output::ExportResult refused =
            output::ExportToFolder(fixture.customer(a), out, refuse, questions);
        // Only the export's own numbered files and text files count as earlier ones; the added
        // document does not.
        QCOMPARE(refused.earlier, QStringList({"1-精修相册-a.jpg", "2-放大摆台-b.jpg",
                                               "文件名列表.txt", "样片说明.txt"}));
        // The message names the first three earlier files and gives their total count.
        QCOMPARE(
            output::ClosingMessage(refused),
            "文件夹" + out +
                "中已有以前导出的文件(1-精修相册-a.jpg、2-放大摆台-b.jpg、文件名列表.txt等4个),"
                "没有导出");
        QCOMPARE(FilesIn(out), first);
        QVERIFY(questions.asked.isEmpty());

        output::ExportOptions add;
        add.earlier = output::EarlierExport::Add;
        add.naming.albumName = false;
        // Added copies go on from 3, and with the album name off they are 3-a.jpg and 4-b.jpg, so
        // no existing name is hit and nothing is asked.
        const output::ExportResult added =
            output::ExportToFolder(fixture.customer(a), out, add, questions);
        QVERIFY(added.ok());
        QCOMPARE(added.copied, QStringList({out + "/3-a.jpg", out + "/4-b.jpg"}));
        QVERIFY(questions.asked.isEmpty());
        // The notes and the name list now describe the first export's picks followed by the
        // second's.
        QCOMPARE(NotesLines(out), QStringList({"1   精修相册   " + out + "/1-精修相册-a.jpg   ",
                                               "2   放大摆台   " + out + "/2-放大摆台-b.jpg   ",
                                               "3   精修相册   " + out + "/3-a.jpg   ",
                                               "4   放大摆台   " + out + "/4-b.jpg   "}));
        QCOMPARE(
            ReadAll(out + "/文件名列表.txt"),
            output::EncodeNotesText({"精修相册: a", "放大摆台: b", "精修相册: a", "放大摆台: b"}));
    }

    void spreadsheetReadBack() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"0012.jpg", 96, 64}, {"2.jpg", 96, 64}});
        // An album named 0012 and a note 2-3 look like a number and a date, so the sheet must keep
        // them as text.
        fixture.pick(a, 1, "0012");
        fixture.pick(a, 2, "精修相册");
        fixture.setNote(a, 2, "2-3");
        const QString path = fixture.file("选片单.xlsx");
        QString reason;
        // ExportSpreadsheet returns the number of picks written, two here.
        QCOMPARE(output::ExportSpreadsheet(fixture.customer(a), path, &reason), 2);
        // The script prints one JSON line with each cell's value, type and number format, then the
        // dimension a read-only load reports.
        const QString script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[{"v": c.value, "t": c.data_type, "f": c.number_format} for c in row]
                  for row in ws.iter_rows()]))
print(openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0].calculate_dimension())
)";
        int exitCode = 0;
        const QString out =
            testing_support::RunTool("/usr/bin/python3", {"-c", script, path}, &exitCode);
        QCOMPARE(exitCode, 0);
        // The sheet declares just the cells written, not every column there could be.
        QCOMPARE(out.section('\n', 1, 1), QString("A1:D3"));
        // Only the first printed line is JSON; the dimension is on the second.
        const QJsonArray rows = QJsonDocument::fromJson(out.section('\n', 0, 0).toUtf8()).array();
        const QString photos = fixture.photoPath(a);
        const QList<QStringList> expected = {{"序号", "相册名称", "图片地址", "要求备注"},
                                             {"1", "0012", photos + "/0012.jpg", ""},
                                             {"2", "精修相册", photos + "/2.jpg", "2-3"}};
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonArray cells = rows[r].toArray();
            QCOMPARE(cells.size(), 4);
            for (int c = 0; c < 4; ++c) {
                const QJsonObject cell = cells[c].toObject();
                QCOMPARE(cell["v"].toString(), expected[r][c]);
                // Every cell, empty ones too, must have the text format "@".
                QCOMPARE(cell["f"].toString(), QString("@"));
                // An empty cell's type is not checked, since it holds no value.
                if (!expected[r][c].isEmpty()) QCOMPARE(cell["t"].toString(), QString("s"));
            }
        }
        // Readable like any new file of the user's, not private to the program.
        QFile plain(fixture.file("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The sheet must get the same permissions as a plain file Qt creates now under the current
        // umask.
        QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain.fileName()).permissions());

        // A folder that does not exist cannot take the file: no file, a reason.
        QCOMPARE(
            output::ExportSpreadsheet(fixture.customer(a), fixture.file("nowhere/x.xlsx"), &reason),
            -1);
        // A folder that does not exist gives -1 and leaves a reason.
        QVERIFY(!reason.isEmpty());
    }

    // The sale's summary: 精修相册 includes 1 at 15.50 and holds sample 1 twice and sample
    // 2; 放大摆台 (no package) holds sample 3; 电子相册 nothing.
    void summaryOnTheSheetAndThePaper() {
        OutputFixture fixture;
        const QString a =
            fixture.addCustomer("甲", {{"1.jpg", 96, 64}, {"2.jpg", 96, 64}, {"3.jpg", 96, 64}});
        // The package holds 1 photo and the extra price is given in hundredths, so 1550 is 15.50.
        QVERIFY(customers::StoreCustomerPackage(a.toLongLong(), "精修相册", {1, 1550}));
        // Sample 1 twice and sample 2 make three picks in 精修相册; with one in the package, two are
        // extra, and 2 × 15.5 gives 31.
        for (int sample : {1, 1, 2}) fixture.pick(a, sample, "精修相册");
        fixture.pick(a, 3, "放大摆台");

        const QString path = fixture.file("选片单.xlsx");
        QString reason;
        // Four picks in all, across both albums.
        QCOMPARE(output::ExportSpreadsheet(fixture.customer(a), path, &reason), 4);
        // The second worksheet is the summary; the script prints the sheet names and each cell's
        // value and type.
        const QString script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[1]
print(json.dumps([wb.sheetnames, [[[c.value, c.data_type] for c in row]
                                   for row in ws.iter_rows()]], ensure_ascii=False))
)";
        int exitCode = 0;
        const QString out =
            testing_support::RunTool("/usr/bin/python3", {"-c", script, path}, &exitCode);
        QCOMPARE(exitCode, 0);
        // Counts and money as numbers a reader adds up; nothing where there is no package.
        QCOMPARE(
            out.trimmed(),
            QString(
                R"x([["Sheet1", "汇总"], [)x"
                R"x([["相册", "s"], ["套餐张数", "s"], ["已选张数", "s"], ["加选张数", "s"], )x"
                R"x(["加选单价(元)", "s"], ["加选金额(元)", "s"]], )x"
                R"x([["精修相册", "s"], [1, "n"], [3, "n"], [2, "n"], [15.5, "n"], [31, "n"]], )x"
                R"x([["放大摆台", "s"], [null, "n"], [1, "n"], [null, "n"], [null, "n"], [null, "n"]], )x"
                R"x([["电子相册", "s"], [null, "n"], [0, "n"], [null, "n"], [null, "n"], [null, "n"]], )x"
                R"x([["合计", "s"], [1, "n"], [4, "n"], [2, "n"], [null, "n"], [31, "n"]]]])x"));

        // The printed list: the block after the rows, before the footer.
        const output::SelectionList list = output::LoadSelectionList(fixture.customer(a), false);
        // The same summary must appear on the printed list, with money shown to two places.
        const QString pdf = fixture.file("list.pdf");
        QVERIFY2(output::WriteSelectionListPdf(list, pdf, &reason), qPrintable(reason));
        const QStringList pages = testing_support::PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        // simplified joins the table's cells with single spaces, so each row can be looked for as
        // one string.
        const QString text = pages[0].simplified();
        for (const QString& wanted :
             {QString("套餐与加选汇总"),
              QString("相册 套餐张数 已选张数 加选张数 加选单价(元) 加选金额(元)"),
              QString("精修相册 1 3 2 15.50 31.00"), QString("放大摆台 1 "), QString("电子相册 0 "),
              QString("合计 1 4 2 31.00")})
            QVERIFY2(text.contains(wanted), qPrintable(wanted + " not in: " + text));
        // The summary must come after the last row and before the page number.
        QVERIFY(text.indexOf("3.jpg") < text.indexOf("套餐与加选汇总"));
        QVERIFY(text.indexOf("合计") < text.indexOf("第 1 页"));
    }

    void pagination_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<int>("summaryRows");
        QTest::addColumn<QList<int>>("perPage");
        // One page with no rows is still made for an empty list.
        QTest::newRow("no rows") << 0 << true << 0 << QList<int>{0};
        QTest::newRow("first page full") << 11 << true << 0 << QList<int>{11};
        // With pictures the first page holds 11 rows and later pages 12; compact lists hold 48 and
        // then 52.
        QTest::newRow("one more") << 12 << true << 0 << QList<int>{11, 1};
        QTest::newRow("three pages") << 36 << true << 0 << QList<int>{11, 12, 12, 1};
        QTest::newRow("compact") << 48 << false << 0 << QList<int>{48};
        QTest::newRow("compact, two pages") << 100 << false << 0 << QList<int>{48, 52};
        // The summary follows the last row, or has a page of its own when there is no room.
        QTest::newRow("summary fits") << 5 << false << 4 << QList<int>{5};
        // A summary that does not fit after a full page gets a page of its own with no rows; after
        // 12 rows, the second page has room for it.
        QTest::newRow("summary after a full page") << 11 << true << 4 << QList<int>{11, 0};
        QTest::newRow("summary after a full compact page") << 48 << false << 4 << QList<int>{48, 0};
        QTest::newRow("summary on the second page") << 12 << true << 4 << QList<int>{11, 1};
    }
    // The pages must follow each other without gaps or overlaps from row 0, and their row counts
    // must match the row.
    void pagination() {
        QFETCH(int, rows);
        QFETCH(bool, pictures);
        QFETCH(int, summaryRows);
        QFETCH(QList<int>, perPage);
        const auto pages = output::PaginateList(rows, pictures, summaryRows);
        QList<int> counts;
        int next = 0;
        for (const output::ListPage& page : pages) {
            QCOMPARE(page.firstRow, next);
            next += page.rowCount;
            counts << page.rowCount;
        }
        QCOMPARE(counts, perPage);
    }

    void listAsPdf() {
        OutputFixture fixture;
        std::vector<OutputFixture::Photo> photos;
        for (int n = 1; n <= 12; ++n)
            photos.push_back({QString("IMG_%1.jpg").arg(n, 4, 10, QChar('0')), 300, 200});
        const QString a = fixture.addCustomer("王女士", photos);
        for (int n = 1; n <= 12; ++n) fixture.pick(a, n, "精修相册");
        fixture.setNote(a, 1, "做封面");
        // The value is SQL-quoted; this text is the footer that appears on every page.
        data::UpdateValue("SysSet", "itemvalue", "'谢谢惠顾'", "itemname='printinfo'");

        // true asks for pictures, so 12 rows take the first page's 11 and one more page.
        const output::SelectionList list = output::LoadSelectionList(fixture.customer(a), true);
        // Each row's path is relative to the photo folder.
        QCOMPARE(list.rows.at(0).path, QString("IMG_0001.jpg"));
        const QString pdf = fixture.file("list.pdf");
        QString reason;
        QVERIFY2(output::WriteSelectionListPdf(list, pdf, &reason), qPrintable(reason));
        const QStringList pages = testing_support::PdfPages(pdf);
        QCOMPARE(pages.size(), 2);
        const auto simplified = [](QString s) { return s.simplified(); };
        const QString first = simplified(pages[0]);
        const QString second = simplified(pages[1]);
        QVERIFY2(first.contains("客户 王女士 选片单"), qPrintable(first));
        QVERIFY(first.contains("文件夹路径:" + fixture.photoPath(a)));
        QVERIFY(first.contains("共 12 个"));
        QVERIFY(first.contains("做封面"));
        QVERIFY(first.contains("谢谢惠顾") && second.contains("谢谢惠顾"));
        QVERIFY(first.contains("第 1 页") && second.contains("第 2 页"));
        // The title appears only on the first page, while the column headers repeat on every page.
        QVERIFY(!second.contains("选片单"));
        for (const QString& header : {"序号", "相册名称", "文件地址", "照片小样", "要求/备注"})
            QVERIFY(first.contains(header) && second.contains(header));
        QVERIFY(second.contains("IMG_0012.jpg") && !first.contains("IMG_0012.jpg"));
        // Without a package the list is as it always was: no summary.
        QVERIFY(!first.contains("汇总") && !second.contains("汇总"));

        // The pictures are in their cells: the first row's picture cell is the photo's red.
        int exitCode = 0;
        // pdftoppm renders the first page at 50 dpi into page-1.png.
        testing_support::RunTool(
            "pdftoppm", {"-png", "-r", "50", "-f", "1", "-l", "1", pdf, fixture.file("page")},
            &exitCode);
        QCOMPARE(exitCode, 0);
        const QImage page(fixture.file("page-1.png"));
        QVERIFY(!page.isNull());
        // The page is taken to be 210 mm wide, so at 50 dpi about 413 pixels give roughly 1.97 per
        // millimetre.
        const double pxPerMm = page.width() / 210.0;
        // First row: band from 10 + 18.8 + 7.4 mm; picture at 106.4 + 10 mm, 20 mm high.
        const QPoint inPicture(int((10 + 106.4 + 13.6) * pxPerMm), int((36.2 + 10) * pxPerMm));
        const QColor colour = page.pixelColor(inPicture);
        QVERIFY2(colour.red() > 150 && colour.green() < 100, qPrintable(QColor(colour).name()));

        // Compact rows: all twelve on one page, the picture column empty.
        const output::SelectionList compact = output::LoadSelectionList(fixture.customer(a), false);
        // Compact rows carry no picture, and all twelve fit on one page.
        QVERIFY(compact.rows.at(0).picture.isNull());
        QVERIFY(output::WriteSelectionListPdf(compact, pdf, &reason));
        QCOMPARE(testing_support::PdfPages(pdf).size(), 1);
    }

    void longNameStaysOnThePage() {
        OutputFixture fixture;
        // As long as the customer window allows (50 characters), less one.
        const QString name = QString("新娘王小姐与新郎李先生婚纱照套餐").repeated(4).left(49);
        const QString a = fixture.addCustomer(name, {{"a.jpg", 96, 64}});
        fixture.pick(a, 1, "精修相册");
        const output::SelectionList list = output::LoadSelectionList(fixture.customer(a), false);
        const QString pdf = fixture.file("long.pdf");
        QString reason;
        QVERIFY2(output::WriteSelectionListPdf(list, pdf, &reason), qPrintable(reason));
        // Text off the paper is not in the page's text.
        const QString text = testing_support::PdfPages(pdf).at(0).simplified();
        QVERIFY2(text.contains("客户 " + name + " 选片单"), qPrintable(text));
    }

    // Even with no rows and an empty footer, the list is one page with its title, the count of 0,
    // the headers and the page number.
    void emptyListIsOnePage() {
        OutputFixture fixture;
        const QString a = fixture.addCustomer("甲", {{"a.jpg", 96, 64}});
        data::UpdateValue("SysSet", "itemvalue", "''", "itemname='printinfo'");
        const output::SelectionList list = output::LoadSelectionList(fixture.customer(a), true);
        const QString pdf = fixture.file("empty.pdf");
        QString reason;
        QVERIFY(output::WriteSelectionListPdf(list, pdf, &reason));
        const QStringList pages = testing_support::PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString text = pages[0].simplified();
        QVERIFY2(text.contains("客户 甲 选片单") && text.contains("共 0 个") &&
                     text.contains("照片小样") && text.contains("第 1 页"),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestOutputProducts)
#include "test_output_products.moc"
