// verimond-admin's settings and password commands.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include "data/connection.h"
#include "data/records.h"
#include "support/admin_process.h"
#include "support/runtime_fixture.h"

using testing_support::RuntimeFixture;

namespace {

using Result = testing_support::AdminResult;
using testing_support::Admin;

// Opens the file through the data module, looks up one value and closes the connection again. When
// opening fails it returns "not opened", so the comparison fails and shows why.
QString Stored(const QString& file, const QString& table, const QString& field,
               const QString& condition) {
    if (data::OpenConnection(file) != data::OpenResult::Opened) return "not opened";
    const QString value = data::LookupValue(table, field, condition);
    data::CloseConnection();
    return value;
}

// Feeds input to the tool's standard input and closes it, so the tool reads end of input after it.
// The "nothing" row depends on this.
Result AdminWithInput(const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(VERIMOND_ADMIN_PATH, args);
    process.write(input);
    process.closeWriteChannel();
    // After 60 seconds the tool is killed and reported as -1 with "timed out". A run that ends
    // abnormally also reports -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, "timed out"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

struct TerminalRun {
    // Stays -1 when forkpty fails or the child does not exit normally.
    int exitCode = -1;
    QByteArray shown;  // all the terminal showed
};

// Runs verimond-admin on a terminal of its own, typing each line once a prompt for it has
// been shown.
TerminalRun AdminAtTerminal(const QStringList& args, const QList<QByteArray>& lines) {
    // The UTF-8 copies in words stay alive for the whole call, since argv points into them. execv
    // needs the array to end with a null pointer.
    QList<QByteArray> words{QByteArray(VERIMOND_ADMIN_PATH)};
    for (const QString& arg : args) words << arg.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    TerminalRun run;
    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its standard input, output and error, so
    // the tool sees a terminal rather than a pipe.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // In the child, 127 is the exit code when execv fails.
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return run;
    int typed = 0;
    QElapsedTimer waited;
    waited.start();
    // For up to 60 seconds, the loop polls every 50 ms and gathers whatever the terminal shows.
    while (waited.elapsed() < 60000) {
        pollfd output{terminal, POLLIN, 0};
        if (::poll(&output, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            // Once the child has exited, reading the master side returns 0 or an error, which ends
            // the loop.
            if (n <= 0) break;  // the command has ended
            run.shown.append(buffer, int(n));
        }
        // Both prompts end in the same text, so the number of prompts shown so far decides when to
        // type. After the first prompt, typed is 0 and the first line goes out; the second line
        // waits until a second prompt appears.
        if (typed < lines.size() && run.shown.count("密码: ") > typed) {
            const QByteArray line = lines[typed++] + "\n";
            if (::write(terminal, line.constData(), size_t(line.size())) != line.size()) break;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 && waited.elapsed() < 70000) QThread::msleep(10);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(terminal);
    // exitCode is set only for a normal exit; a signal leaves it at -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace

// Each case starts from a fixture without a database and runs init, so the tool creates
// function.dll before the case works on it.
class TestAdminSettings : public QObject {
    Q_OBJECT

  private slots:
    void settingsShownAndChanged() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        const Result shown = Admin({"settings"});
        QCOMPARE(shown.exitCode, 0);
        // After init, the listing shows the defaults as key=value lines in a fixed order.
        QCOMPARE(shown.out, QString("printinfo=请核对以上选片信息，确认无误后签字。\nqhkh=否\n"
                                    "widthsalerote=75\nstartpage=\ncameraorientation=是\n"
                                    "showextraamount=否\nxclib=精修相册,放大摆台,电子相册\n"));

        // The apostrophe in the value is stored as typed, and "yes" for --lock-without-login shows
        // as qhkh=是.
        const Result changed = Admin({"settings", "--printinfo", "Tom's 影楼",
                                      "--lock-without-login", "yes", "--ratio", "90", "--startpage",
                                      "https://select.example.com/", "--camera-orientation", "否"});
        QVERIFY2(changed.exitCode == 0, qPrintable(changed.err));
        QVERIFY(changed.out.contains("printinfo=Tom's 影楼\nqhkh=是\nwidthsalerote=90\n"));
        QVERIFY(changed.out.contains("\ncameraorientation=否\n"));
        // The values are read straight from the file rather than through the tool's own listing.
        QCOMPARE(Stored(fixture.file("function.dll"), "SysSet", "itemvalue",
                        "itemname='cameraorientation'"),
                 QString("否"));
        QCOMPARE(
            Stored(fixture.file("function.dll"), "SysSet", "itemvalue", "itemname='startpage'"),
            QString("https://select.example.com/"));

        const Result budget =
            Admin({"settings", "--preview-budget", "2048", "--show-extra-amount", "是"});
        QVERIFY2(budget.exitCode == 0, qPrintable(budget.err));
        // previewbudget was absent from the first listing. Once set, it appears between
        // cameraorientation and showextraamount.
        QVERIFY2(budget.out.contains(
                     "\ncameraorientation=否\npreviewbudget=2048\nshowextraamount=是\nxclib="),
                 qPrintable(budget.out));
        QCOMPARE(
            Stored(fixture.file("function.dll"), "SysSet", "itemvalue", "itemname='previewbudget'"),
            QString("2048"));
    }

    void badValuesChangeNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // A bad value given together with a good one stores neither, so the file's digest is
        // unchanged.
        QTest::newRow("ratio") << QStringList{"settings", "--printinfo", "x", "--ratio", "300"}
                               << 1;
        QTest::newRow("start page") << QStringList{"settings", "--startpage", "ftp://x"} << 1;
        QTest::newRow("yes or no") << QStringList{"settings", "--lock-without-login", "maybe"} << 1;
        QTest::newRow("orientation yes or no")
            << QStringList{"settings", "--camera-orientation", "sideways"} << 1;
        QTest::newRow("amount yes or no")
            << QStringList{"settings", "--printinfo", "x", "--show-extra-amount", "对"} << 1;
        // Unknown options and a missing value exit 2; values out of range or badly formed exit 1.
        QTest::newRow("unknown option") << QStringList{"settings", "--colour", "red"} << 2;
        QTest::newRow("no value") << QStringList{"settings", "--ratio"} << 2;
        QTest::newRow("preview budget too small")
            << QStringList{"settings", "--printinfo", "x", "--preview-budget", "50"} << 1;
        QTest::newRow("preview budget with a unit")
            << QStringList{"settings", "--preview-budget", "5GB"} << 1;
        QTest::newRow("password --new without a value") << QStringList{"password", "--new"} << 2;
    }
    void badValuesChangeNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        const QByteArray before = testing_support::FileDigest(fixture.file("function.dll"));
        const Result result = Admin(args);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(!result.err.isEmpty());
        QVERIFY(result.out.isEmpty());
        // Comparing digests shows that not one byte of the file changed.
        QCOMPARE(testing_support::FileDigest(fixture.file("function.dll")), before);
    }

    void passwordResetForAForgottenOne() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        // A password given with --new is stored as typed, quote included, but the tool warns on
        // standard error that it was visible in the process list.
        const Result result = Admin({"password", "--new", "new'one"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.out, QString("密码已修改\n"));
        // Still taken, but the staff are told that every account saw it.
        QVERIFY2(
            result.err.startsWith("verimond-admin: 警告: --new") && result.err.contains("进程列表"),
            qPrintable(result.err));
        QCOMPARE(Stored(fixture.file("function.dll"), "usertable", "password", "username='admin'"),
                 QString("new'one"));
        QVERIFY(Admin({"password", "--new", "x"}).exitCode == 0);
        QFile::remove(fixture.file("function.dll"));
        // With function.dll removed, the command exits 1.
        QCOMPARE(Admin({"password", "--new", "x"}).exitCode, 1);
    }

    // Without --new the password is the first line of standard input, so that it never
    // shows in the process list.
    void passwordFromStandardInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a line") << QByteArray("new'one\n") << 0 << "new'one";
        QTest::newRow("the first line only") << QByteArray("甲 乙\nsecond\n") << 0 << "甲 乙";
        QTest::newRow("a line ended by CR LF") << QByteArray("abc\r\n") << 0 << "abc";
        QTest::newRow("no line end") << QByteArray("abc") << 0 << "abc";
        QTest::newRow("an empty line") << QByteArray("\n") << 0 << "";
        // Empty input is refused with 1 and leaves the earlier password, while an empty line sets
        // an empty password.
        QTest::newRow("nothing") << QByteArray() << 1 << "old";
    }
    void passwordFromStandardInput() {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, stored);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        // Setting "old" first gives the refused cases a known value to keep.
        QCOMPARE(AdminWithInput({"password"}, "old\n").exitCode, 0);
        const Result result = AdminWithInput({"password"}, input);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QCOMPARE(result.out, QString(exitCode == 0 ? "密码已修改\n" : ""));
        // Unlike --new, a password read from standard input causes no warning on standard error.
        if (exitCode == 0) QCOMPARE(result.err, QString());
        QCOMPARE(Stored(fixture.file("function.dll"), "usertable", "password", "username='admin'"),
                 stored);
    }

    // At a terminal the password is typed twice and not shown.
    void passwordTypedAtTheTerminal_data() {
        QTest::addColumn<QByteArray>("again");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stored");
        QTest::newRow("typed alike") << QByteArray("s3cret密") << 0 << "s3cret密";
        QTest::newRow("typed differently") << QByteArray("s3creT密") << 1 << "old";
    }
    void passwordTypedAtTheTerminal() {
        QFETCH(QByteArray, again);
        QFETCH(int, exitCode);
        QFETCH(QString, stored);
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QCOMPARE(Admin({"init"}).exitCode, 0);
        QCOMPARE(AdminWithInput({"password"}, "old\n").exitCode, 0);
        const TerminalRun run = AdminAtTerminal({"password"}, {"s3cret密", again});
        const QString shown = QString::fromUtf8(run.shown);
        QVERIFY2(run.exitCode == exitCode, qPrintable(shown));
        QVERIFY2(shown.contains("新密码: ") && shown.contains("再输入一次新密码: "),
                 qPrintable(shown));
        // The prefix "s3cre" is shared by both typed passwords, so neither may appear on the
        // terminal.
        QVERIFY2(!shown.contains("s3cre"), qPrintable(shown));
        QCOMPARE(Stored(fixture.file("function.dll"), "usertable", "password", "username='admin'"),
                 stored);
    }
};

QTEST_GUILESS_MAIN(TestAdminSettings)
#include "test_admin_settings.moc"
