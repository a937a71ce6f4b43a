// The database file, the connection and the record helpers.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <thread>

#include "customers/album_packages.h"
#include "data/connection.h"
#include "data/database_setting.h"
#include "data/errors.h"
#include "data/file_names.h"
#include "data/file_system.h"
#include "data/log.h"
#include "data/records.h"
#include "data/schema.h"
#include "data/sql_dialect.h"
#include "support/admin_process.h"
#include "support/log_capture.h"
#include "support/runtime_fixture.h"
#include "support/server_run.h"

using namespace data;
using testing_support::RuntimeFixture;

namespace {

qint64 AddSample(int customer, double odrnum, const QString& file = QStringLiteral("/p/x.jpg")) {
    return AppendRow(QStringLiteral("photoinfo"), {{QStringLiteral("customerid"), customer},
                                                   {QStringLiteral("odrnum"), odrnum},
                                                   {QStringLiteral("filename"), file}});
}

// Adds one pick of a sample into an album for a customer and returns the new xcphoto id; photo is
// an id from AddSample, and the same sample may be picked more than once, each time as its own
// row.
qint64 AddPick(int customer, qint64 photo, const QString& album) {
    return AppendRow(QStringLiteral("xcphoto"), {{QStringLiteral("customerid"), customer},
                                                 {QStringLiteral("photoid"), photo},
                                                 {QStringLiteral("xcmc"), album}});
}

// The ids of a view's rows for one condition, in the order the view returns them,
// checked against their display numbers 1..n.
QList<qint64> IdsInDisplayOrder(const QString& view, const QString& condition,
                                const QString& idColumn = QStringLiteral("id")) {
    QList<qint64> ids;
    // Display numbers must start at 1 and rise by one per row in the order the view returns them;
    // for example, disid values 1, 2, 4 fail on the third row.
    int expected = 1;
    // No order by is added, so the order compared is the view's own, and the condition is pasted
    // in as raw SQL.
    for (const auto& row : QueryRows(QStringLiteral("select * from ") + view +
                                     QStringLiteral(" where ") + condition)) {
        // Any gap or reordering returns the single-element list {-1}, which never equals a list of
        // real ids, so the caller's QCOMPARE fails and shows it.
        if (row.value(QStringLiteral("disid")).toInt() != expected++) return {-1};
        ids << row.value(idColumn).toLongLong();
    }
    return ids;
}

// Creates or truncates the file and writes every byte; a failed check here returns from this
// helper only, and the calling test goes on to its own checks.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A setting as a Windows editor may save it: UTF-16 in either byte order, with or
// without the byte-order mark.
QByteArray Utf16(const QString& text, QStringConverter::Encoding order, bool mark) {
    // WriteBom puts the byte-order mark first; Default writes the code units alone, which is the
    // mark-less case the setting reader must still recognise.
    QStringEncoder encoder(
        order, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// Root reads every file: an unreadable one is shown to an ordinary account.
constexpr uid_t kNobody = 65534;

// Runs the admin command as the kNobody account, so a file that root could read anyway is tried
// with ordinary rights. It returns the exit code, stdout and stderr, or exit code -1 with "timed
// out" when the process has not finished within 300000 ms.
testing_support::AdminResult AdminAsNobody(const QStringList& args) {
    QProcess process;
    // The modifier runs in the child before the command starts: supplementary groups go first,
    // then the group, then the user, because after setuid the process can no longer change its
    // group; any failure exits with 127 rather than running the command as root.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(127);
    });
    process.start(testing_support::AdminForAnyAccount(), args);
    if (!process.waitForFinished(300000)) return {-1, {}, "timed out"};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing source shows up
// in the size check that follows.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The database file and its journal files, "-" for one that does not exist. The -shm is
// only an index that readers mark as they go; that it stays is what counts.
QStringList Digests(const QString& path) {
    // The list always has four entries in a fixed order: hex digests of the main file, -wal and
    // -journal, then "shm" or "-"; equal lists before and after an open show that no file was
    // written, created or removed.
    QStringList digests;
    for (const QString suffix : {"", "-wal", "-journal"})
        digests << (QFile::exists(path + suffix)
                        ? QString::fromLatin1(testing_support::FileDigest(path + suffix).toHex())
                        : QStringLiteral("-"));
    digests << (QFile::exists(path + "-shm") ? QStringLiteral("shm") : QStringLiteral("-"));
    return digests;
}

}  // namespace

// Each private slot is one QtTest case; a slot ending in _data adds rows that QFETCH reads in the
// slot of the same name, and that slot runs once per row.
class TestDatabase : public QObject {
    Q_OBJECT

  private slots:
    // A fresh database holds exactly four SysSet rows, three checked for their values and
    // printinfo only for being non-empty, plus one admin user with an empty password; the lookups
    // work with the table name spelt SysSet or sysset.
    void newDatabaseHasSettingsAndAdmin() {
        RuntimeFixture fixture;
        QCOMPARE(LookupValue("SysSet", "itemvalue", "itemname='widthsalerote'"), QString("75"));
        QCOMPARE(LookupValue("sysset", "itemvalue", "itemname='openwidthsale'"), QString("否"));
        QCOMPARE(LookupValue("SysSet", "itemvalue", "itemname='qhkh'"), QString("否"));
        QVERIFY(!LookupValue("SysSet", "itemvalue", "itemname='printinfo'").isEmpty());
        QCOMPARE(QueryRows("select * from SysSet").size(), size_t(4));
        const Rows admin = QueryRows("select password From usertable where username='admin'");
        QCOMPARE(admin.size(), size_t(1));
        QCOMPARE(TextOf(admin.front(), "password"), QString());
    }

    // The database side fills adddate with local time in yyyy-MM-dd HH:mm:ss, and customer ids
    // only grow.
    void newCustomerGetsDateAndIdsGrow() {
        RuntimeFixture fixture;
        const qint64 first = AppendRow("customer", {{"customername", "甲"}, {"staus", "正常"}});
        const qint64 second = AppendRow("customer", {{"customername", "乙"}, {"staus", "正常"}});
        QVERIFY(first > 0 && second > first);
        const QString date =
            LookupValue("customer", "adddate", "customerid=" + QString::number(first));
        // The date is parsed with this exact format; any other layout gives an invalid QDateTime,
        // and the check fails with the raw text shown.
        const QDateTime made = QDateTime::fromString(date, "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(made.isValid(), qPrintable(date));
        // The station's local time, whatever the time zone of a server.
        QVERIFY2(qAbs(made.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(date));
        // Keys are never reused, even after the newest row is deleted.
        Execute("delete from customer where customerid=" + QString::number(second));
        QVERIFY(AppendRow("customer", {{"customername", "丙"}}) > second);
    }

    // CreateDatabase on the path the fixture has already created must return false with a message,
    // and the unchanged digest shows that not one byte of the existing database was touched.
    void createRefusesExistingFile() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture;
        const QString path = fixture.file(kDatabaseFileName);
        const QByteArray before = testing_support::FileDigest(path);
        QString error;
        QVERIFY(!CreateDatabase(path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(testing_support::FileDigest(path), before);
    }

    // A new database holds the administrator password: it is its owner's alone, or in a
    // folder shared through its group, the group's too; never other accounts'. Built under
    // a private temporary name, it still gets the group's access where the folder is shared.
    void newDatabaseIsKeptFromOtherAccounts_data() {
        // Mode 02775 sets the folder's setgid bit, so files made in it take the folder's group;
        // expected is the mode the finished file must have, compared in octal.
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("expected");
        QTest::newRow("private folder") << 0755 << 0600;
        QTest::newRow("folder shared through its group") << 02775 << 0660;
    }
    // The umask is set to 022 around the call, so the result does not depend on the runner's
    // umask; a plain create under 022 would give 0644, so 0600 or 0660 shows that CreateDatabase
    // sets the mode itself.
    void newDatabaseIsKeptFromOtherAccounts() {
        QFETCH(int, folderMode);
        QFETCH(int, expected);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(::chmod(QFile::encodeName(fixture.path()).constData(), mode_t(folderMode)), 0);
        const mode_t previous = ::umask(022);
        const QString path = fixture.file(kDatabaseFileName);
        QString error;
        const bool created = CreateDatabase(path, &error);
        ::umask(previous);
        QVERIFY2(created, qPrintable(error));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the permission bits 07777 are compared, printed in octal, so 0660 prints as 660 and
        // the file-type bits of st_mode are left out.
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(expected, 8));
    }

    // A log whose database is gone would be played into a new file of that name.
    void newDatabaseIsNotMadeBesideAnOrphanLog() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString path = fixture.file(kDatabaseFileName);
        // These 8192 bytes are not a real log, only a file under the -wal name; that name alone
        // must stop creation, and the error must name it.
        WriteFile(path + "-wal", QByteArray(8192, 'w'));
        QString error;
        QVERIFY(!CreateDatabase(path, &error));
        QVERIFY2(error.contains(path + "-wal"), qPrintable(error));
        // No main file may be left behind, not even an empty one.
        QVERIFY(!QFile::exists(path));
    }

    // Every refusal says why, and leaves the file and its journal files exactly as they were.
    void openTellsWhyAFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("text file") << "text" << int(OpenResult::NotOurs);
        QTest::newRow("empty file") << "empty" << int(OpenResult::NotOurs);
        QTest::newRow("someone else's sqlite") << "foreign" << int(OpenResult::NotOurs);
        // In the pending-wal rows the refusal must come without replaying or checkpointing the
        // log, since Digests afterwards has to match exactly.
        QTest::newRow("someone else's sqlite with a pending wal")
            << "foreign-wal" << int(OpenResult::NotOurs);
        QTest::newRow("ours from a newer release") << "newer" << int(OpenResult::Newer);
        QTest::newRow("ours from a newer release, pending wal")
            << "newer-wal" << int(OpenResult::Newer);
        QTest::newRow("ours cut within the header") << "cut-header" << int(OpenResult::Damaged);
        QTest::newRow("ours cut after a page") << "cut-page" << int(OpenResult::Damaged);
        QTest::newRow("ours cut in half") << "cut-half" << int(OpenResult::Damaged);
    }
    void openTellsWhyAFileIsRefused() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        QFETCH(QString, kind);
        QFETCH(int, expected);
        // Database::None leaves the folder without a database, so each kind writes its own file
        // under the database name.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString path = fixture.file(kDatabaseFileName);
        if (kind == "text") {
            WriteFile(path, "not a database at all\n");
        } else if (kind == "empty") {
            WriteFile(path, QByteArray());
        } else if (kind.startsWith("foreign") || kind.startsWith("newer")) {
            // A copy taken while its writer still had changes in the -wal, as after a crash.
            const QString source = fixture.file("source.db");
            // For the newer kinds the source is a real database of ours, marked as newer only by
            // its user_version; the foreign kinds start from a fresh, empty SQLite file.
            if (kind.startsWith("newer")) {
                QString error;
                QVERIFY2(CreateDatabase(source, &error), qPrintable(error));
            }
            {
                // A separately named Qt connection, apart from the program's own; it is removed by
                // name only after the block, once db and query have been destroyed.
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
                db.setDatabaseName(source);
                QVERIFY(db.open());
                QSqlQuery query(db);
                QVERIFY(query.exec("pragma journal_mode = wal"));
                // With automatic checkpoints off, every change stays in source-wal, so a copy of
                // the main file alone lacks them.
                QVERIFY(query.exec("pragma wal_autocheckpoint = 0"));
                if (kind.startsWith("foreign")) {
                    QVERIFY(query.exec("create table t(a)"));
                    QVERIFY(query.exec("insert into t values('x')"));
                } else {
                    // A user_version above kSchemaVersion is what makes the file read as coming
                    // from a newer release.
                    QVERIFY(query.exec("pragma user_version = 99"));
                }
                const bool pending = kind.endsWith("-wal");
                // Without a pending log, the truncate checkpoint moves everything into the main
                // file and empties the -wal, so the copy is complete on its own.
                if (!pending) QVERIFY(query.exec("pragma wal_checkpoint(truncate)"));
                // Copied while the writer is still open, as a backup would catch it; for the
                // pending kinds the -wal and -shm are copied alongside, as a crash would leave
                // them.
                QVERIFY(QFile::copy(source, path));
                if (pending) {
                    QVERIFY(QFile::copy(source + "-wal", path + "-wal"));
                    QVERIFY(QFile::copy(source + "-shm", path + "-shm"));
                }
                query.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("writer");
            // Confirms the setup: a -wal lies beside the copy exactly for the kinds ending in
            // -wal.
            QCOMPARE(QFile::exists(path + "-wal"), kind.endsWith("-wal"));
        } else {
            // A real file of ours with a few pages of thumbnails, copied only in part.
            const QString source = fixture.file("source.db");
            QString error;
            QVERIFY2(CreateDatabase(source, &error), qPrintable(error));
            // Opening makes source the program's connection, so AppendRow below writes into it;
            // the connection is closed before the bytes are read.
            QCOMPARE(OpenConnection(source), OpenResult::Opened);
            for (int i = 0; i < 20; ++i)
                AppendRow("photoinfo",
                          {{"customerid", 1}, {"odrnum", i}, {"photofile", QByteArray(8000, 'x')}});
            CloseConnection();
            const QByteArray whole = ReadFile(source);
            QVERIFY(whole.size() > 16 * 4096);
            // 80 falls inside SQLite's 100-byte header, 4096 keeps only the first page, and half
            // keeps the header and many pages but loses the rest; a 90000-byte file, for example,
            // is cut to 45000.
            const int cut = kind == "cut-header" ? 80
                            : kind == "cut-page" ? 4096
                                                 : whole.size() / 2;
            WriteFile(path, whole.left(cut));
        }

        const QStringList before = Digests(path);
        // After any refusal no connection may stay open, and none of the four Digests entries may
        // have changed.
        QCOMPARE(int(OpenConnection(path)), expected);
        QVERIFY(!IsConnected());
        QCOMPARE(Digests(path), before);
        // Each refusal also has a non-empty reason text for the staff.
        QVERIFY(!OpenFailureReason(OpenResult(expected), path).isEmpty());
    }

    void settingFileChoosesTheDatabase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("problem");  // a part of the problem text, "" for none
        QTest::addColumn<QString>("address");  // user@host:port/name password
        QTest::newRow("no setting") << "" << false << ""
                                    << "";

        QTest::newRow("the embedded file named") << "[database]\nengine=sqlite\n"
                                                 << false << ""
                                                 << "";
        // Section and key names match regardless of case and surrounding spaces, a line starting
        // with '#' is a comment, and a double-quoted value keeps its '#', ';' and trailing space.
        QTest::newRow("server")
            << "# studio\n[Database]\n engine = PostgreSQL \nhost=10.0.0.5\nport=6543\n"
               "name=studio\nuser=desk\npassword=\"p#w; x \"\n"
            << true << ""
            << "desk@10.0.0.5:6543/studio p#w; x ";
        // A UTF-8 mark at the start is skipped, and unset fields take the defaults verimond,
        // localhost and 5432; the expected text ends in a space because the password is empty.
        QTest::newRow("server with defaults") << "\xEF\xBB\xBF[database]\nengine=postgresql\n"
                                              << true << ""
                                              << "verimond@localhost:5432/verimond ";
        // Server details without an engine line are a problem, and the message points to
        // engine=postgresql rather than falling back to the file.
        QTest::newRow("server details without engine") << "[database]\nhost=10.0.0.5\n"
                                                       << false << "engine=postgresql"
                                                       << "";
        QTest::newRow("misspelt name") << "[database]\nengine=postgresql\nhots=10.0.0.5\n"
                                       << false << "hots"
                                       << "";
        // A port that is not a number and one above 65535 are both refused with the port's
        // message.
        QTest::newRow("port not a number") << "[database]\nengine=postgresql\nport=54x\n"
                                           << false << "端口"
                                           << "";
        QTest::newRow("port out of range") << "[database]\nengine=postgresql\nport=70000\n"
                                           << false << "端口"
                                           << "";
        QTest::newRow("unknown engine") << "[database]\nengine=mysql\n"
                                        << false << "mysql"
                                        << "";
        // A key with no '=' is reported by its position, here the third line of the text.
        QTest::newRow("line without value") << "[database]\nengine=postgresql\nhost\n"
                                            << false << "第3行"
                                            << "";
        QTest::newRow("empty user") << "[database]\nengine=postgresql\nuser=\n"
                                    << false << "user"
                                    << "";
        QTest::newRow("old Mac line ends")
            << "[database]\rengine=postgresql\rhost=10.0.0.5\r" << true << ""
            << "verimond@10.0.0.5:5432/verimond ";
        // Each would otherwise leave the station quietly on a file of its own.
        QTest::newRow("misspelt section") << "[datebase]\nengine=postgresql\n"
                                          << false << "第1行的段名不认识: [datebase]"
                                          << "";
        // Any section after [database], even a plausible one such as [window], is refused and
        // named by its line, the third here.
        QTest::newRow("another section") << "[database]\nengine=postgresql\n[window]\nsize=1\n"
                                         << false << "第3行的段名不认识"
                                         << "";
        // Full-width brackets, whether a 【】 pair, a ［］ pair or just one of them, are reported as
        // full-width brackets rather than as an unknown section name.
        QTest::newRow("full-width brackets") << "# 服务器\n【database】\nengine=postgresql\n"
                                             << false << "第2行的段名用了全角括号"
                                             << "";
        QTest::newRow("full-width square brackets") << "［database］\nengine=postgresql\n"
                                                    << false << "全角括号"
                                                    << "";
        QTest::newRow("one full-width bracket") << "[database］\nengine=postgresql\n"
                                                << false << "第1行的段名用了全角括号"
                                                << "";
        // Keys before the first section are refused, naming the line and key of the first one.
        QTest::newRow("settings before any section")
            << "engine=postgresql\npassword=secret\n[database]\n"
            << false << "第1行不在任何段中: engine"
            << "";
        QTest::newRow("CR line ends, misspelt")
            << "[datebase]\rengine=postgresql\r" << false << "段名不认识"
            << "";
    }
    // Every setting, valid or not, also yields function.dll in the given folder as the file, and
    // every problem names verimond.ini in that folder; for server settings the address is rebuilt
    // as user@host:port/name password and compared.
    void settingFileChoosesTheDatabase() {
        QFETCH(QString, text);
        QFETCH(bool, server);
        QFETCH(QString, problem);
        QFETCH(QString, address);
        const DatabaseTarget target = ParseDatabaseSetting(text, "/studio/desk");
        QCOMPARE(target.engine == Engine::Server, server);
        QCOMPARE(target.file, QString("/studio/desk/function.dll"));
        if (problem.isEmpty()) {
            QVERIFY2(target.problem.isEmpty(), qPrintable(target.problem));
        } else {
            QVERIFY2(target.problem.contains(problem) &&
                         target.problem.contains("/studio/desk/verimond.ini"),
                     qPrintable(target.problem));
        }
        if (server) {
            const ServerAddress& a = target.server;
            QCOMPARE(
                QString("%1@%2:%3/%4 %5").arg(a.user, a.host).arg(a.port).arg(a.name, a.password),
                address);
            // Written back, the setting reads the same.
            const DatabaseTarget again = ParseDatabaseSetting(ServerSettingText(a), "/x");
            QVERIFY(again.problem.isEmpty());
            QCOMPARE(again.server.password, a.password);
            QCOMPARE(again.server.host, a.host);
            QCOMPARE(again.server.port, a.port);
        }
    }

    // A setting that cannot be used is reported, and the file beside it is not used instead:
    // a station quietly on its own file would split the studio's customers.
    void brokenSettingIsNotReplacedByTheFile() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QString error;
        QVERIFY2(CreateDatabase(fixture.file(kDatabaseFileName), &error), qPrintable(error));
        QFile setting(fixture.file(kSettingFileName));
        QVERIFY(setting.open(QIODevice::WriteOnly));
        // The engine is given as postgres, so the setting is broken while a valid database file
        // lies beside it.
        setting.write("[database]\nengine=postgres\n");
        setting.close();
        const DatabaseTarget target = DatabaseOfFolder(fixture.path());
        // DatabaseOfFolder reads the folder's setting, and OpenDatabase returns BadSetting without
        // connecting; the reason quotes the offending engine line.
        QCOMPARE(OpenDatabase(target), OpenResult::BadSetting);
        QVERIFY(!IsConnected());
        QVERIFY2(OpenFailureReason(OpenResult::BadSetting, target).contains("engine=postgres"),
                 qPrintable(OpenFailureReason(OpenResult::BadSetting, target)));
    }

    // The setting is judged from its bytes: what is not UTF-8 text, or holds two
    // [database] sections, is refused with the reason rather than read as no setting.
    void settingBytesAreJudged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");  // a part of the problem text, "" for none
        // CRLF line ends throughout; each row changes only the bytes around the same server text,
        // so the single point being judged differs.
        const QString server = "[database]\r\nengine=postgresql\r\nhost=10.0.0.5\r\n";
        QTest::newRow("UTF-8 with mark, Windows lines") << "\xEF\xBB\xBF" + server.toUtf8() << "";
        // Accepted, although its comment line carries bytes that are not UTF-8; compare the row
        // with the GBK password, which is refused.
        QTest::newRow("GBK comment") << "# \xB7\xFE\xCE\xF1\xC6\xF7\n" + server.toUtf8() << "";
        // All four UTF-16 forms, in either byte order and with or without a mark, are named as
        // UTF-16 rather than read as text full of NULs.
        QTest::newRow("UTF-16 LE with mark")
            << Utf16(server, QStringConverter::Utf16LE, true) << "UTF-16";
        QTest::newRow("UTF-16 BE with mark")
            << Utf16(server, QStringConverter::Utf16BE, true) << "UTF-16";
        QTest::newRow("UTF-16 LE without mark")
            << Utf16(server, QStringConverter::Utf16LE, false) << "UTF-16";
        QTest::newRow("UTF-16 BE without mark")
            << Utf16(server, QStringConverter::Utf16BE, false) << "UTF-16";
        QTest::newRow("NUL-led") << QByteArray(4, '\0') + server.toUtf8() << "NUL";
        // The explicit length 13 keeps the bytes after the embedded NULs, which a plain C-string
        // constructor would drop at the first one.
        QTest::newRow("binary") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01", 13) << "NUL";
        // An escape byte in a value is reported by its line, the fourth here, after the three
        // server lines.
        QTest::newRow("control bytes") << server.toUtf8() + "user=\x1B[0m\n"
                                       << "第4行有控制字符";
        QTest::newRow("GBK password") << server.toUtf8() + "password=\xC3\xDC\xC2\xEB\n"
                                      << "第4行不是 UTF-8";
        // A second [database] header is refused and named by its line, even written with spaces
        // inside the brackets and in another case.
        QTest::newRow("two [database] sections")
            << server.toUtf8() + "[ Database ]\nhost=10.0.0.6\n"
            << "第4行是第二个 [database]";
    }
    // ReadDatabaseSetting takes raw bytes, so unlike ParseDatabaseSetting it also judges the
    // encoding; every problem begins with the setting file's full path followed by ": ".
    void settingBytesAreJudged() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const DatabaseTarget target = ReadDatabaseSetting(bytes, "/studio/desk");
        if (problem.isEmpty()) {
            QVERIFY2(target.problem.isEmpty(), qPrintable(target.problem));
            QCOMPARE(target.engine, Engine::Server);
            QCOMPARE(target.server.host, QString("10.0.0.5"));
        } else {
            QVERIFY2(target.problem.startsWith("/studio/desk/verimond.ini: ") &&
                         target.problem.contains(problem),
                     qPrintable(target.problem));
        }
    }

    // Whatever lies under the name verimond.ini, the program and every command either use
    // it or say why not: none waits on it, and none falls back to a function.dll beside it.
    void unusableSettingFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("UTF-16 LE with mark") << "utf16le"
                                             << "UTF-16";
        QTest::newRow("UTF-16 BE without mark") << "utf16be"
                                                << "UTF-16";
        QTest::newRow("NUL-led") << "nul"
                                 << "NUL";
        QTest::newRow("two [database] sections") << "twice"
                                                 << "第二个 [database]";
        QTest::newRow("link to nothing") << "dangling"
                                         << "/nowhere/verimond.ini";
        QTest::newRow("FIFO") << "fifo"
                              << "FIFO";
        QTest::newRow("folder") << "folder"
                                << "文件夹";
        QTest::newRow("unreadable") << "unreadable"
                                    << "没有读取权限";
        QTest::newRow("too large") << "large"
                                   << "太大";
    }
    void unusableSettingFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        if (testing_support::ServerRun()) QSKIP("about the setting file; the same in both runs");
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString setting = fixture.file(kSettingFileName);
        const QString server = "[database]\nengine=postgresql\n";
        // Each kind puts a different unusable thing under the setting name: re-encoded text, a
        // dangling symbolic link, a FIFO, whose plain open for reading would block, a folder, or a
        // file padded with 100 KiB of '#'.
        if (kind == "utf16le")
            WriteFile(setting, Utf16(server, QStringConverter::Utf16LE, true));
        else if (kind == "utf16be")
            WriteFile(setting, Utf16(server, QStringConverter::Utf16BE, false));
        else if (kind == "nul")
            WriteFile(setting, QByteArray(1, '\0') + server.toUtf8());
        else if (kind == "twice")
            WriteFile(setting, (server + "host=a\n[database]\nhost=b\n").toUtf8());
        else if (kind == "dangling")
            QVERIFY(QFile::link("/nowhere/verimond.ini", setting));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(setting).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(setting));
        else if (kind == "large")
            WriteFile(setting, server.toUtf8() + QByteArray(100 * 1024, '#'));
        // The file gets no permissions at all, and the folder gets only owner rwx plus execute for
        // group and others (0711), so other accounts can reach the name but can neither list the
        // folder nor read the file.
        if (kind == "unreadable") {
            WriteFile(setting, server.toUtf8());
            QVERIFY(QFile::setPermissions(setting, {}));
            QVERIFY(QFile::setPermissions(fixture.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ExeGroup |
                                                              QFile::ExeOther));
        }
        // Root reads any file whatever its mode, so as root the read runs with effective uid
        // kNobody; the scope guard restores uid 0 even when a QCOMPARE returns early from the
        // block.
        const bool asNobody = kind == "unreadable" && ::geteuid() == 0;
        DatabaseTarget target;
        {
            if (asNobody) QCOMPARE(::seteuid(kNobody), 0);
            const auto back = qScopeGuard([&] {
                if (asNobody) QCOMPARE(::seteuid(0), 0);
            });
            target = DatabaseOfFolder(fixture.path());
        }
        // The problem must start with the setting path and ": " and contain the kind's expected
        // word.
        QVERIFY2(target.problem.startsWith(setting + ": ") && target.problem.contains(problem),
                 qPrintable(target.problem));
        QCOMPARE(OpenDatabase(target), OpenResult::BadSetting);
        // The launcher's question, a command that reads, and one that would make a file.
        for (const QStringList& command :
             {QStringList{"database"}, QStringList{"list"}, QStringList{"init"}}) {
            const testing_support::AdminResult run =
                asNobody ? AdminAsNobody(command) : testing_support::Admin(command);
            QVERIFY2(run.exitCode == 1 && run.err.contains(setting) && run.err.contains(problem),
                     qPrintable(command.first() + ": " + run.err));
            QVERIFY2(!QFile::exists(fixture.file(kDatabaseFileName)), qPrintable(command.first()));
        }
    }

    // A password that every account of the computer can read is told to the staff; the
    // setting is used all the same.
    void settingOthersCanReadIsTold_data() {
        // A warning is expected only when others can read the file, as with 0644, and it holds a
        // password; group read, as in 0640, draws no warning.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("told");
        QTest::newRow("0644 with password") << 0644 << true << true;
        QTest::newRow("0600 with password") << 0600 << true << false;
        QTest::newRow("0640 with password, for a group") << 0640 << true << false;
        QTest::newRow("0644 without password") << 0644 << false << false;
    }
    void settingOthersCanReadIsTold() {
        QFETCH(int, mode);
        QFETCH(bool, password);
        QFETCH(bool, told);
        if (testing_support::ServerRun()) QSKIP("about the setting file; the same in both runs");
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString setting = fixture.file(kSettingFileName);
        // A complete server setting, so DatabaseOfFolder reports no problem and only the warning
        // varies.
        WriteFile(setting, QByteArray("[database]\nengine=postgresql\nhost=127.0.0.1\nport=1\n") +
                               (password ? "password=secret\n" : ""));
        QCOMPARE(::chmod(QFile::encodeName(setting).constData(), mode_t(mode)), 0);
        // A private folder keeps every file in it from others, whatever its mode.
        QVERIFY(DatabaseOfFolder(fixture.path()).warning.isEmpty());
        // Opening the folder to 0755 lets the file's own mode decide.
        QCOMPARE(::chmod(QFile::encodeName(fixture.path()).constData(), 0755), 0);

        const DatabaseTarget target = DatabaseOfFolder(fixture.path());
        QVERIFY2(target.problem.isEmpty(), qPrintable(target.problem));
        QCOMPARE(target.engine, Engine::Server);
        QCOMPARE(!target.warning.isEmpty(), told);
        if (!told) return;
        QVERIFY2(target.warning.contains(setting) && target.warning.contains("chmod 600"),
                 qPrintable(target.warning));
        const testing_support::AdminResult run = testing_support::Admin({"database"});
        QCOMPARE(run.exitCode, 0);
        // The database command prints the engine and the address with the default user and name,
        // but no password, and exits 0 despite the warning, which goes to stderr.
        QCOMPARE(run.out, QString("engine=postgresql\nserver=verimond@127.0.0.1:1/verimond\n"));
        QVERIFY2(run.err.contains(target.warning), qPrintable(run.err));
    }

    void fileSystemTypes_data() {
        // Each row pairs a file-system type number with the mount's type text; for the rows that
        // share one number, the text decides: an unknown or empty FUSE type counts as network, but
        // fuseblk, a local disk, does not.
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("mount");
        QTest::addColumn<bool>("network");
        QTest::newRow("nfs") << quint64(0x6969) << "nfs4" << true;
        QTest::newRow("smb/cifs") << quint64(0xFF534D42) << "cifs" << true;
        QTest::newRow("smb2") << quint64(0xFE534D42) << "smb3" << true;
        QTest::newRow("old smbfs") << quint64(0x517B) << "smbfs" << true;
        QTest::newRow("ceph") << quint64(0x00C36400) << "ceph" << true;
        QTest::newRow("sshfs") << quint64(0x65735546) << "fuse.sshfs" << true;
        QTest::newRow("a share mounted by the desktop")
            << quint64(0x65735546) << "fuse.gvfsd-fuse" << true;
        QTest::newRow("fuse of unknown kind") << quint64(0x65735546) << "" << true;
        QTest::newRow("ntfs disk through fuse") << quint64(0x65735546) << "fuseblk" << false;
        QTest::newRow("ext4") << quint64(0xEF53) << "ext4" << false;
        QTest::newRow("btrfs") << quint64(0x9123683E) << "btrfs" << false;
        QTest::newRow("tmpfs") << quint64(0x01021994) << "tmpfs" << false;
    }
    void fileSystemTypes() {
        QFETCH(quint64, type);
        QFETCH(QString, mount);
        QFETCH(bool, network);
        QCOMPARE(IsNetworkFileSystemType(type, mount), network);
    }

    // The text follows the /proc/self/mountinfo layout: the fifth field is the mount point, "\040"
    // stands for a space, and the type follows the " - " separator.
    void mountOfAPath() {
        const QString mounts =
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "30 22 0:40 / /mnt/nas rw shared:5 - nfs4 nas:/export rw\n"
            "31 30 0:41 / /mnt/nas/fuse rw - fuse.sshfs user@host: rw\n"
            "32 22 0:42 / /mnt/my\\040photos rw - cifs //nas/photos rw\n"
            "33 22 0:43 / /mnt/nasa rw - ext4 /dev/sdb1 rw\n"
            "34 22 0:44 / /mnt/nasa rw - cifs //nas/other rw\n";
        // The deepest mount point that is a whole-component prefix of the path wins, so
        // /mnt/nas/fuse/x is fuse.sshfs rather than nfs4, and /mnt/nasa does not count as inside
        // /mnt/nas.
        QCOMPARE(MountTypeOf("/mnt/nas/studio", mounts), QString("nfs4"));
        QCOMPARE(MountTypeOf("/mnt/nas", mounts), QString("nfs4"));
        QCOMPARE(MountTypeOf("/mnt/nas/fuse/x", mounts), QString("fuse.sshfs"));
        QCOMPARE(MountTypeOf("/mnt/my photos/a", mounts), QString("cifs"));
        // When two lines share a mount point, the later one, mounted over the earlier, decides.
        QCOMPARE(MountTypeOf("/mnt/nasa/b", mounts), QString("cifs"));  // mounted over
        QCOMPARE(MountTypeOf("/home/studio", mounts), QString("ext4"));
        // This machine's temporary folder is no network folder.
        QVERIFY(!IsOnNetworkFileSystem(QDir::tempPath()));
    }

    // WAL's shared memory is not shared between computers: on a network folder the file is
    // made and opened with the rollback journal, also when it arrives there in WAL.
    void networkFolderKeepsTheRollbackJournal() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        // Reads the journal mode of the program's current connection.
        const auto journal = [] {
            return TextOf(QueryRows("pragma journal_mode").front(), "journal_mode");
        };
        const QString local = fixture.file("local.dll");
        const QString shared = fixture.file(kDatabaseFileName);
        QString error;
        QVERIFY2(CreateDatabase(local, &error), qPrintable(error));
        QCOMPARE(OpenConnection(local), OpenResult::Opened);
        // On a local folder, a new file opens in WAL mode.
        QCOMPARE(journal(), QString("wal"));
        QVERIFY(!ConnectedOnNetworkFolder());
        CloseConnection();

        // The probe is replaced so that every folder counts as a network one; the scope guard
        // resets it even when a check fails, so later cases see real detection.
        SetNetworkFolderProbeForTesting([](const QString&) { return true; });
        const auto restore = qScopeGuard([] { SetNetworkFolderProbeForTesting({}); });
        QVERIFY2(CreateDatabase(shared, &error), qPrintable(error));
        // Both the file created under the probe and local.dll, created earlier in WAL, must open
        // in delete mode, and a write must leave no -wal beside either.
        for (const QString& file : {shared, local}) {
            QCOMPARE(OpenConnection(file), OpenResult::Opened);
            QVERIFY(ConnectedOnNetworkFolder());
            QCOMPARE(journal(), QString("delete"));
            AppendRow("xclib", {{"xcmc", "样"}});
            QVERIFY(!QFile::exists(file + "-wal"));
            CloseConnection();
        }
    }

    // Text reaches the store as typed: quotes doubled, backslashes plain characters.
    void quotedTextKeepsEveryCharacter() {
        RuntimeFixture fixture;
        // The text mixes backslashes, single quotes, a percent sign, underscores, a space and a
        // double backslash; SqlQuote only doubles the quotes, and the round trip must return the
        // text unchanged.
        const QString text = "C:\\照片\\'新'\\ 100% _x_ \\\\";
        UpdateValue("SysSet", "itemvalue", "'" + SqlQuote(text) + "'", "itemname='printinfo'");
        QCOMPARE(LookupValue("SysSet", "itemvalue", "itemname='printinfo'"), text);
        // ValueExists must find it by exact value too; an empty last argument leaves out no row.
        QVERIFY(ValueExists("SysSet", "itemvalue", text, QString()));
    }

    // Two stations pick at the same moment: every pick is kept and numbered.
    void picksAtTheSameMomentAreAllKept() {
        RuntimeFixture fixture;
        const qint64 sample = AddSample(1, 1);
        const QString insert = "insert into xcphoto(customerid,photoid,xcmc) values(1," +
                               QString::number(sample) + ",'精修')";
        // 150 inserts from each side, so 300 rows are expected in the end.
        constexpr int kPicks = 150;
        const DatabaseTarget target = fixture.database();
        std::atomic<int> failures{0};
        std::atomic_bool go{false};
        // The semaphore tells the main thread that the other connection is open, and the atomic
        // flag then starts both loops together, so the inserts interleave.
        QSemaphore ready;
        QString lastError;
        std::thread other([&] {
            {
                // The other station gets its own connection, used only in this thread;
                // removeDatabase runs after the block, once db and query are gone.
                QSqlDatabase db = testing_support::OpenOtherStation(target, "other-station");
                QSqlQuery query(db);
                ready.release();
                while (!go) std::this_thread::yield();
                for (int i = 0; i < kPicks; ++i)
                    if (!query.exec(insert)) {
                        ++failures;
                        // Read by the main thread only after join, so this text is never written
                        // and read at the same time.
                        lastError = query.lastError().text();
                    }
                query.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("other-station");
        });
        ready.acquire();
        go = true;
        for (int i = 0; i < kPicks; ++i) Execute(insert);
        other.join();
        QVERIFY2(failures == 0, qPrintable(lastError));
        QCOMPARE(LookupValue("xcphoto", "count(*)", "customerid=1"), QString::number(2 * kPicks));
        // All 300 picks get display numbers 1 to 300 and come out with ascending ids, so no pick
        // was lost or numbered twice.
        const QList<qint64> numbered =
            IdsInDisplayOrder("V_xcphoto", "customerid=1 and xcmc='精修'");
        QCOMPARE(numbered.size(), 2 * kPicks);
        QVERIFY(std::is_sorted(numbered.begin(), numbered.end()));
    }

    // Another station sees a transaction's work whole, once committed, or not at all.
    void anotherStationSeesAllOrNothing() {
        RuntimeFixture fixture;
        QSqlDatabase other = testing_support::OpenOtherStation(fixture.database(), "station");
        QVERIFY(other.isOpen());
        // Counts customers through the other station's connection; -1 marks a failed query and
        // never equals an expected count.
        const auto seen = [&] {
            QSqlQuery query(other);
            if (!query.exec("select count(*) from customer") || !query.next()) return -1;
            return query.value(0).toInt();
        };
        {
            // The Transaction is scoped: destroyed without commit() it rolls back, as the second
            // block shows.
            Transaction transaction;
            const qint64 id = AppendRow("customer", {{"customername", "甲"}});
            // Copies every album name from xclib to the new customer inside the same transaction,
            // so the uncommitted work spans two tables.
            Execute("insert into customerxc(customerid,xcmc)  select " + QString::number(id) +
                    ", xcmc from xclib order by id");
            QCOMPARE(seen(), 0);
            transaction.commit();
        }
        QCOMPARE(seen(), 1);
        {
            Transaction transaction;
            AppendRow("customer", {{"customername", "乙"}});
        }
        // The second block ended without commit, so the other station still counts one customer.
        QCOMPARE(seen(), 1);
        other.close();
        // The handle is cleared before removeDatabase, so no copy of the connection is left.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("station");
    }

    // A file another station keeps locked past the busy timeout ends the statement with the
    // message the staff understand, not the engine's English; afterwards it goes through.
    void lockedFileEndsWithAMessage() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture;
        Execute("pragma busy_timeout = 200");  // the test need not wait the full 5 s
        QSqlDatabase other = testing_support::OpenOtherStation(fixture.database(), "station");
        QVERIFY(other.isOpen());
        QSqlQuery held(other);
        // "begin exclusive" on the other connection takes the write lock and keeps it, so the
        // update below waits out the 200 ms and fails.
        QVERIFY2(held.exec("begin exclusive"), qPrintable(held.lastError().text()));
        QString text;
        try {
            Execute("update usertable set password='y' where username='admin'");
        } catch (const DbError& error) {
            // Execute throws DbError, and its text is the staff's message in place of SQLite's
            // own.
            text = error.text();
        }
        QCOMPARE(text, QString("另一台电脑正在修改同样的数据,请稍后再试"));
        // Once the other station rolls back, the same update goes through.
        QVERIFY(held.exec("rollback"));
        Execute("update usertable set password='y' where username='admin'");
        QCOMPARE(LookupValue("usertable", "password", "username='admin'"), QString("y"));
        // The query is released before the connection it runs on is closed.
        held = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("station");
    }

    // Six OpenResult values each give a reason naming the path; a set size of 6 shows that no two
    // texts are equal, and Newer and Damaged carry their key words.
    void refusalsAreToldApart() {
        const QString path = "/x/function.dll";
        QSet<QString> reasons;
        for (OpenResult result : {OpenResult::Missing, OpenResult::NotOurs, OpenResult::Newer,
                                  OpenResult::Damaged, OpenResult::Failed, OpenResult::Busy}) {
            const QString reason = OpenFailureReason(result, path);
            QVERIFY2(reason.contains(path), qPrintable(reason));
            reasons.insert(reason);
        }
        QCOMPARE(reasons.size(), 6);
        QVERIFY(OpenFailureReason(OpenResult::Newer, path).contains("新版本"));
        QVERIFY(OpenFailureReason(OpenResult::Damaged, path).contains("不完整"));
    }

    void olderFileIsUpgradedOnOpening() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture;
        const qint64 sample = AddSample(1, 1);
        // Dropping the view and setting user_version to 1 make the file look like an old schema;
        // reopening must rebuild V_photoinfo and raise user_version to kSchemaVersion.
        Execute("drop view V_photoinfo");
        Execute("pragma user_version = 1");
        // Closed first, because the upgrade happens on opening.
        CloseConnection();
        QCOMPARE(OpenConnection(fixture.file(kDatabaseFileName)), OpenResult::Opened);
        QCOMPARE(LookupValue("V_photoinfo", "id", "customerid=1 and disid=1"),
                 QString::number(sample));
        QCOMPARE(QueryRows("pragma user_version").front().value(0).toInt(), kSchemaVersion);
        // A file from a newer release is left alone.
        Execute("pragma user_version = 99");
        CloseConnection();
        QCOMPARE(OpenConnection(fixture.file(kDatabaseFileName)), OpenResult::Newer);
    }

    // A studio's file from the release before albums had packages (see the file's notes
    // in test_server): opened, it gets the columns and keeps every row.
    void fileOfTheReleaseBeforeIsUpgraded() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString file = fixture.file(kDatabaseFileName);
        // schema2.dll is a stored file from the earlier release; the case works on a copy, so the
        // stored file stays as it is.
        QVERIFY(QFile::copy(
            QStringLiteral(VERIMOND_RESOURCES_DIR "/../tests/data/files/schema2.dll"), file));
        // Owner read and write, so the copy can be upgraded whatever mode the stored file had.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The old file must already be recognised as ours before any upgrade.
        QCOMPARE(ReadFileMark(file), FileMark::Ours);
        QCOMPARE(OpenConnection(file), OpenResult::Opened);
        QCOMPARE(QueryRows("pragma user_version").front().value(0).toInt(), kSchemaVersion);
        QCOMPARE(LookupValue("customer", "customername", "customerid=1"), QString("老客户"));
        // Customer 1 has four picks, three of them in the album 精修相册, and no package yet.
        const customers::SaleSummary before = customers::LoadSaleSummary(1);
        QCOMPARE(before.picked, 4);
        QVERIFY(!before.hasPackage());
        QCOMPARE(before.Find("精修相册")->picked, 3);
        // After reopening, the summary shows extra 1 and amountFen 990, and the default package
        // {5, 100} is the last one LoadDefaultPackages returns.
        QVERIFY(customers::StoreCustomerPackage(1, "精修相册", {2, 990}));
        QVERIFY(customers::StoreDefaultPackage("电子相册", {5, 100}));
        CloseConnection();
        // Opened again: nothing more to do, and the packages are there.
        QCOMPARE(OpenConnection(file), OpenResult::Opened);
        const customers::SaleSummary after = customers::LoadSaleSummary(1);
        QCOMPARE(after.extra, 1);
        QCOMPARE(after.amountFen, qint64(990));
        QCOMPARE(customers::LoadDefaultPackages().back().package,
                 (customers::AlbumPackage{5, 100}));
    }

    // Opening a missing path returns Missing and creates nothing; with no connection, any query
    // throws DbError.
    void missingFileIsNotCreated() {
        VERIMOND_EMBEDDED_FILE_ONLY();
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QString path = fixture.file(kDatabaseFileName);
        QCOMPARE(OpenConnection(path), OpenResult::Missing);
        QVERIFY(!QFile::exists(path));
        QVERIFY_THROWS_EXCEPTION(DbError, QueryRows("select 1"));
    }

    void sqlQuote_data() {
        // Only single quotes are doubled: two quotes become four, and empty stays empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("name") << "O'Brien"
                              << "O''Brien";
        QTest::newRow("two quotes") << "''"
                                    << "''''";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("chinese") << "精修'相册"
                                 << "精修''相册";
    }
    void sqlQuote() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(SqlQuote(text), quoted);
    }

    void helpersOnMissingAndNullValues() {
        RuntimeFixture fixture;
        // A missing row and a NULL column both read as an empty QString.
        QCOMPARE(LookupValue("SysSet", "itemvalue", "itemname='nosuchkey'"), QString());
        const qint64 id = AppendRow("customer", {{"customername", "甲"}});
        QCOMPARE(LookupValue("customer", "note", "customerid=" + QString::number(id)), QString());
        // An update that matches no row changes nothing and adds none, so SysSet keeps its four
        // rows.
        UpdateValue("SysSet", "itemvalue", "'x'", "itemname='nosuchkey'");
        QCOMPARE(QueryRows("select * from SysSet").size(), size_t(4));
        UpdateValue("SysSet", "itemvalue", "'" + SqlQuote("页脚'文字") + "'",
                    "itemname='printinfo'");
        QCOMPARE(LookupValue("SysSet", "itemvalue", "itemname='printinfo'"), QString("页脚'文字"));
        // An unknown column is the engine's error, carried to the caller.
        QVERIFY_THROWS_EXCEPTION(DbError, LookupValue("SysSet", "nosuch", "1=1"));
    }

    void valueExistsTestsOneCustomersPaths() {
        RuntimeFixture fixture;
        const QString quoted = "/studio/O'Brien/a.jpg";
        const qint64 first = AddSample(1, 1, quoted);
        AddSample(2, 1, "/studio/b.jpg");
        QVERIFY(ValueExists("photoinfo", "customerid=1 and filename", quoted, QString()));
        QVERIFY(!ValueExists("photoinfo", "customerid=2 and filename", quoted, QString()));
        // The last argument leaves out one id: with the first sample's id, that sample's own path
        // is not found, while another row's path still is.
        QVERIFY(!ValueExists("photoinfo", "filename", quoted, QString::number(first)));
        QVERIFY(ValueExists("photoinfo", "filename", "/studio/b.jpg", QString::number(first)));
        // 2000 lookups in a row, none of them matching, check that each one ends its statement
        // whether or not it finds a row.
        for (int i = 0; i < 2000; ++i)
            ValueExists("photoinfo", "customerid=1 and filename", "/x" + QString::number(i), {});
        Execute("delete from photoinfo");  // would fail with a statement still reading
    }

    // StrToInt accepts a leading minus and throws ConversionError for an empty string or trailing
    // letters; the error text quotes the input.
    void strToInt() {
        QCOMPARE(StrToInt("75"), 75);
        QCOMPARE(StrToInt("-3"), -3);
        try {
            StrToInt("");
            QFAIL("no error");
        } catch (const ConversionError& e) {
            QCOMPARE(e.text(), QString("'' is not a valid integer value"));
        }
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToInt("7a"));
    }

    void extensionOf_data() {
        // The extension runs from the last dot, dot included and case kept; a name that is only an
        // extension, such as .jpg, still has one, and a name with no dot gives an empty string.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "a.jpg"
                               << ".jpg";
        QTest::newRow("upper") << "b.JPEG"
                               << ".JPEG";
        QTest::newRow("two dots") << "a.jpg.txt"
                                  << ".txt";
        QTest::newRow("only extension") << ".jpg"
                                        << ".jpg";
        QTest::newRow("trailing dot") << "photo."
                                      << ".";
        QTest::newRow("no dot") << "README"
                                << "";
        QTest::newRow("leading dots") << "..jpg"
                                      << ".jpg";
        QTest::newRow("chinese") << "样片.一.bmp"
                                 << ".bmp";
    }
    void extensionOf() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(ExtensionOf(name), extension);
    }

    void samplesAreNumberedInOrder() {
        RuntimeFixture fixture;
        // A re-import repeats order numbers; ties go by id, fractions sort between.
        const qint64 a = AddSample(1, 1), b = AddSample(1, 2), c = AddSample(1, 3);
        const qint64 other = AddSample(2, 1);
        const qint64 d = AddSample(1, 1), e = AddSample(1, 2);
        const qint64 f = AddSample(1, 0.5);
        // Worked order for customer 1: f at 0.5 comes first, then order 1 as a then d by id, order
        // 2 as b then e, and finally c at 3; customer 2's sample is numbered on its own.
        const QList<qint64> order{f, a, d, b, e, c};
        QCOMPARE(IdsInDisplayOrder("V_photoinfo", "customerid=1"), order);
        QCOMPARE(IdsInDisplayOrder("V_photoinfo", "customerid=2"), QList<qint64>{other});
        // The same order on every query, and from any display number on.
        QCOMPARE(IdsInDisplayOrder("V_photoinfo", "customerid=1"), order);
        // From display number 4 on, three rows remain, b, e and c, despite a limit of 12.
        const Rows tail = QueryRows(
            "select id, disid from V_photoinfo where disid >=4 and "
            "customerid=1 limit 12");
        QCOMPARE(tail.size(), size_t(3));
        QCOMPARE(tail[0].value("id").toLongLong(), b);
        QCOMPARE(LookupValue("V_photoinfo", "disid", "customerid=1 and id=" + QString::number(c)),
                 QString("6"));
        // Deleting closes the gap at once.
        Execute("delete from photoinfo where id=" + QString::number(d));
        QCOMPARE(IdsInDisplayOrder("V_photoinfo", "customerid=1"), (QList<qint64>{f, a, b, e, c}));
    }

    void picksAreNumberedPerAlbumAndPerCustomer() {
        RuntimeFixture fixture;
        const qint64 s1 = AddSample(1, 1, "/p/1.jpg"), s2 = AddSample(1, 2, "/p/2.jpg");
        const qint64 s3 = AddSample(2, 1, "/p/3.jpg");
        const qint64 p1 = AddPick(1, s1, "精修");
        const qint64 p2 = AddPick(1, s2, "放大");
        const qint64 p3 = AddPick(1, s1, "精修");  // the same sample twice
        const qint64 p4 = AddPick(2, s3, "精修");
        const qint64 p5 = AddPick(1, s2, "精修");
        // Picks are numbered per customer and album in id order, each repeat of a sample counting
        // on its own; V_xcphotoall numbers all of one customer's albums together.
        QCOMPARE(IdsInDisplayOrder("V_xcphoto", "customerid=1 and xcmc='精修'"),
                 (QList<qint64>{p1, p3, p5}));
        QCOMPARE(IdsInDisplayOrder("V_xcphoto", "customerid=1 and xcmc='放大'"), QList<qint64>{p2});
        QCOMPARE(IdsInDisplayOrder("V_xcphoto", "customerid=2 and xcmc='精修'"), QList<qint64>{p4});
        QCOMPARE(IdsInDisplayOrder("V_xcphotoall", "customerid=1"),
                 (QList<qint64>{p1, p2, p3, p5}));
        // Rows carry the sample's file and note.
        Execute("update photoinfo set zzyq='加急' where id=" + QString::number(s2));
        // From disid 2 on, V_xcphotoall starts at p2, the pick of s2, so the first row carries
        // s2's file and note.
        const Rows all =
            QueryRows("select * from V_xcphotoall where customerid=1 and disid>=2 limit 18");
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(TextOf(all[0], "filename"), QString("/p/2.jpg"));
        QCOMPARE(TextOf(all[0], "zzyq"), QString("加急"));
        QCOMPARE(all[0].value("photoid").toLongLong(), s2);
        // Removing one of two repeated picks renumbers the rest without a gap.
        Execute(
            "delete from xcphoto where id=(select id from xcphoto where customerid=1 and "
            "photoid=" +
            QString::number(s1) + " and xcmc='精修' limit 1)");
        QCOMPARE(IdsInDisplayOrder("V_xcphoto", "customerid=1 and xcmc='精修'"),
                 (QList<qint64>{p3, p5}));
    }

    void sampleQueriesOfTheWorkspaceRun() {
        RuntimeFixture fixture;
        const qint64 s1 = AddSample(7, 1), s2 = AddSample(7, 2);
        AddPick(7, s2, "a");
        AddPick(7, s2, "b");
        // The condition starts with a space and is pasted into both the subquery and the outer
        // query.
        const QString condition = " customerid=7";
        const Rows rows = QueryRows(
            "select photofile,filename,id,(select count(1) from xcphoto where" + condition +
            " and photoid=V_photoinfo.id) as isel,'' as fs  from V_photoinfo where disid >=1 and" +
            condition + " limit 12");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].value("id").toLongLong(), s1);
        // isel counts the picks of each sample: s1 has none, and s2 has two, one in each album.
        QCOMPARE(rows[0].value("isel").toInt(), 0);
        QCOMPARE(rows[1].value("isel").toInt(), 2);
        const Rows counts = QueryRows(
            "select xcmc,count(photoid) as shumu from xcphoto where "
            "customerid=7 group by xcmc");
        // Grouping by album gives one row for a and one for b.
        QCOMPARE(counts.size(), size_t(2));
    }

    // A refused statement goes to the caller as before and to the log with the statement;
    // where it may carry the administrator password, its literals stay out of the log.
    void failedStatementIsLoggedWithIt_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("logged");
        QTest::newRow("execute") << "execute"
                                 << "insert into nosuchtable values('页脚')"
                                 << "insert into nosuchtable values('页脚')";
        QTest::newRow("rows") << "rows"
                              << "select nosuch from SysSet where itemname='printinfo'"
                              << "select nosuch from SysSet where itemname='printinfo'";
        QTest::newRow("count") << "count"
                               << "update SysSet set nosuch=1"
                               << "update SysSet set nosuch=1";
        // In statements on usertable, every quoted literal is logged as '…', a doubled quote
        // inside one included.
        QTest::newRow("password") << "execute"
                                  << "update usertable set password='秘''密' where nosuch='admin'"
                                  << "update usertable set password='…' where nosuch='…'";
        // A read that tests the password is masked the same way, while the unquoted number stays.
        QTest::newRow("password read")
            << "rows"
            << "select * from usertable where password='秘密' and nosuch=1"
            << "select * from usertable where password='…' and nosuch=1";
    }
    void failedStatementIsLoggedWithIt() {
        QFETCH(QString, call);
        QFETCH(QString, statement);
        QFETCH(QString, logged);
        RuntimeFixture fixture;
        // Collects warnings of the verimond.data category during this case.
        testing_support::LogCapture log("verimond.data");
        QString thrown;
        try {
            if (call == "execute") Execute(statement);
            if (call == "rows") QueryRows(statement);
            // Only the helper named by the row runs, and it must throw DbError.
            if (call == "count") ExecuteCount(statement);
        } catch (const DbError& error) {
            thrown = error.text();
        }
        QVERIFY(!thrown.isEmpty());
        // Exactly one warning per failure, ending with the statement as logged.
        QCOMPARE(log.warnings().size(), 1);
        const QString warning = log.warnings().first();
        QVERIFY2(warning.endsWith("statement: " + logged), qPrintable(warning));
        // The server adds the statement's line to its words; their first line says why.
        QVERIFY2(warning.contains(thrown.section('\n', 0, 0)), qPrintable(warning));
        QVERIFY2(!warning.contains("秘"), qPrintable(warning));
    }

    // The engine's words may quote the refused value; a password in them is not logged.
    void passwordQuotedByTheEngineIsNotLogged() {
        testing_support::LogCapture log("verimond.data");
        // The engine's message quotes the value, and its LINE excerpt repeats the statement; the
        // log keeps only the first line, with the quoted value masked, then " | statement: " and
        // the masked statement.
        LogFailedStatement(
            "invalid input syntax for type integer: \"秘'密\"\n"
            "LINE 1: update usertable set password='秘''密' wher...",
            "update usertable set password='秘''密' where username='admin'");
        QCOMPARE(log.warnings(),
                 QStringList{"statement failed: invalid input syntax for type integer: \"…\" | "
                             "statement: update usertable set password='…' where username='…'"});
        // A statement on any other table goes to the log unchanged.
        QCOMPARE(StatementForLog("update SysSet set itemvalue='页脚' where itemname='printinfo'"),
                 QString("update SysSet set itemvalue='页脚' where itemname='printinfo'"));
    }

    void transactionRollsBackUnlessCommitted() {
        RuntimeFixture fixture;
        {
            // Leaving the scope without commit rolls back the row.
            Transaction transaction;
            AppendRow("xclib", {{"xcmc", "临时"}});
        }
        QCOMPARE(LookupValue("xclib", "xcmc", "xcmc='临时'"), QString());
        // When a statement throws inside the transaction, unwinding destroys it before commit, so
        // the row added first is rolled back too.
        try {
            Transaction transaction;
            AppendRow("xclib", {{"xcmc", "临时"}});
            Execute("insert into nosuchtable values(1)");
            transaction.commit();
        } catch (const DbError&) {
        }
        QCOMPARE(LookupValue("xclib", "xcmc", "xcmc='临时'"), QString());
        {
            Transaction transaction;
            AppendRow("xclib", {{"xcmc", "保留"}});
            // Only commit() keeps the work once the scope ends.
            transaction.commit();
        }
        QCOMPARE(LookupValue("xclib", "xcmc", "xcmc='保留'"), QString("保留"));
    }
};

// Runs every slot without a GUI application; the moc file included below supplies the meta-object
// for the Q_OBJECT class defined in this source.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
