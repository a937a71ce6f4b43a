// The file dialogs over the runtime folder leave the database's locks alone: Qt's own
// chooser read every file it listed to tell its type, and closing those descriptors
// dropped the locks SQLite holds on function.dll and its -shm. Another program then took
// itself for the last user and deleted the -wal, and picks made afterwards were lost at
// the next crash.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "data/connection.h"
#include "data/database_setting.h"
#include "data/schema.h"
#include "support/admin_process.h"
#include "support/posix_locks.h"
#include "support/runtime_fixture.h"
#include "widgets/dialogs.h"
#include "widgets/name_only_file_icons.h"
#include "workspace/workspace_operations.h"

using testing_support::DatabaseLocksHeld;
using testing_support::LocksHeldOn;
using testing_support::RuntimeFixture;

namespace {

const char kChildFolder[] = "VERIMOND_CHOOSER_CHILD";

// Shows the folder chooser on folder, lets it list every entry with its type, and closes it.
void ChooseAndClose(const QString& folder) {
    bool listed = false;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer shown;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (!shown.isValid()) {
            shown.start();
            if (auto* model = dialog->findChild<QFileSystemModel*>())
                QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog,
                                 [&] { listed = true; });
        }
        // The types are told on the model's own thread once the folder is read.
        if ((listed && shown.elapsed() > 1500) || shown.elapsed() > 10000) dialog->reject();
    });
    poll.start();
    widgets::ScreenDialogs().ChooseFolder(nullptr, QStringLiteral("选择样片目录"), folder);
    poll.stop();
}

// The program's part of the end-to-end case, run in a child process: the database open as
// the program has it, the chooser shown and closed, another command run, a pick made, and
// then the process killed as a crash or a power cut would end it.
int RunChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable(kChildFolder);
    QDir::setCurrent(folder);
    const data::DatabaseTarget target = data::DatabaseOfFolder(folder);
    if (data::OpenDatabase(target) != data::OpenResult::Opened) return 3;
    ChooseAndClose(folder);
    QProcess admin;
    admin.start(QStringLiteral(VERIMOND_ADMIN_PATH), {QStringLiteral("list")});
    if (!admin.waitForFinished(60000) || admin.exitCode() != 0) return 4;
    const data::Rows sample = data::QueryRows(
        QStringLiteral("select p.customerid, p.id, x.xcmc from photoinfo p join customerxc x on "
                       "x.customerid=p.customerid order by p.id limit 1"));
    if (sample.empty()) return 5;
    const auto picked =
        workspace::PickSample(sample[0].value(0).toString(), sample[0].value(1).toLongLong(),
                              sample[0].value(2).toString());
    if (picked != workspace::PickResult::Picked) return 6;
    ::kill(::getpid(), SIGKILL);
    return 7;
}

int PicksIn(const QString& databaseFile) {
    int picks = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "count");
        db.setDatabaseName(databaseFile);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select count(*) from xcphoto")) && query.next())
            picks = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return picks;
}

}  // namespace

class TestFileChooser : public QObject {
    Q_OBJECT

  private slots:
    void chooserKeepsTheDatabaseLocked() {
        RuntimeFixture runtime;
        if (runtime.onServer()) QSKIP("the server's locks are its own");
        const QString database = runtime.file(QStringLiteral("function.dll"));
        const QStringList locks = DatabaseLocksHeld(database);
        QVERIFY2(!LocksHeldOn(database + QStringLiteral("-shm")).isEmpty(),
                 "an open connection holds a lock on its -shm");

        ChooseAndClose(runtime.path());

        QCOMPARE(DatabaseLocksHeld(database), locks);
    }

    // The look at a file's mark before it is opened reads its header the same way.
    void markCheckKeepsTheDatabaseLocked() {
        RuntimeFixture runtime;
        if (runtime.onServer()) QSKIP("the server's locks are its own");
        const QString database = runtime.file(QStringLiteral("function.dll"));
        const QStringList locks = DatabaseLocksHeld(database);
        QVERIFY(!LocksHeldOn(database).isEmpty());
        QCOMPARE(data::ReadFileMark(database), data::FileMark::Ours);
        QCOMPARE(DatabaseLocksHeld(database), locks);
    }

    void typesAreToldFromNamesAlone_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("type");
        QTest::newRow("folder") << "photo" << true << "文件夹";
        QTest::newRow("no suffix") << "notes" << false << "文件";
        QTest::newRow("unknown suffix") << "function.dll-wal2" << false << "DLL-WAL2 文件";
    }
    void typesAreToldFromNamesAlone() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, type);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (folder) {
            QVERIFY(QDir().mkdir(path));
        } else {
            // A database's first bytes: read, they would make every one an SQLite file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0'));
        }
        QCOMPARE(widgets::FileTypeByName(QFileInfo(path)), type);
    }

    // The end of the story: another command after the chooser, a pick, a crash.
    void pickSurvivesACrashAfterTheChooser() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto demo = testing_support::Admin({QStringLiteral("demo"), folder.path()});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        const QString database = QDir(folder.path()).filePath(QStringLiteral("function.dll"));
        const int before = PicksIn(database);
        QVERIFY(before >= 0);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), folder.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);

        QCOMPARE(PicksIn(database), before + 1);
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty(kChildFolder)) return RunChild(argc, argv);
    QApplication app(argc, argv);
    TestFileChooser test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_chooser.moc"
