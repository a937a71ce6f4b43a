/*
 * Runs tests against a database server named by VERIMOND_TEST_SERVER, a setting file whose folder
 * also holds the cluster's path. Maintenance statements go through a fresh connection to the
 * database that setting names, and any failure ends the program, so no test goes on with a
 * half-made database. CreateServerDatabase and DropServerDatabase give each fixture a database of
 * its own, and WriteServerSetting points a folder at it. StoppedServer freezes the server and its
 * children with SIGSTOP until resume sends SIGCONT. OpenOtherStation and FailInsertsInto let a
 * test play a second station or a failing write.
 */
#include "support/server_run.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "data/connection.h"
#include "data/sql_dialect.h"

namespace testing_support {
namespace {

// The cluster's own database, from which the test databases are made and dropped.
data::ServerAddress MaintenanceAddress() {
    const QString file = qEnvironmentVariable("VERIMOND_TEST_SERVER");
    QFile setting(file);
    if (!setting.open(QIODevice::ReadOnly))
        qFatal(
            "VERIMOND_TEST_SERVER names %s, which cannot be read: the test database server "
            "did not start (see the output of the server_start test)",
            qPrintable(file));
    // Relative parts of the setting resolve against the setting file's own folder.
    const data::DatabaseTarget target = data::ParseDatabaseSetting(
        QString::fromUtf8(setting.readAll()), QFileInfo(file).absolutePath());
    // A setting that parses with a problem, or that names a database file, ends the program.
    if (!target.problem.isEmpty() || target.engine != data::Engine::Server)
        qFatal("%s does not name a database server: %s", qPrintable(file),
               qPrintable(target.problem));
    return target.server;
}

// Runs one statement on the cluster's own database; ends the program when it fails.
void RunOnServer(const QString& sql) {
    const data::ServerAddress address = MaintenanceAddress();
    // A new UUID per call gives each statement its own connection name, so no call reuses a name
    // still registered.
    const QString name =
        QStringLiteral("verimond-test-maintenance-") + QUuid::createUuid().toString();
    QString error;
    {
        QSqlDatabase db = data::OpenServerConnection(name, address, &error);
        if (db.isOpen()) {
            QSqlQuery query(db);
            if (!query.exec(sql)) error = query.lastError().text();
            query.finish();
            db.close();
        } else if (error.isEmpty()) {
            error = QStringLiteral("no connection");
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The message carries host, port and statement, so a failed create or drop shows which server
    // and which database it concerned.
    if (!error.isEmpty())
        qFatal("the test database server at %s:%d cannot be used (%s): %s",
               qPrintable(address.host), address.port, qPrintable(sql), qPrintable(error));
}

// The folder test_server.sh was given: it holds server.ini and the cluster's path.
QString ServerFolder() {
    return QFileInfo(qEnvironmentVariable("VERIMOND_TEST_SERVER")).absolutePath();
}

QString ClusterPath() {
    QFile cluster(QDir(ServerFolder()).filePath(QStringLiteral("cluster")));
    if (!cluster.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(cluster.readAll()).trimmed();
}

// The parent of a process, from /proc/PID/stat ("pid (name) state ppid ..."; the name may
// hold blanks and parentheses).
qint64 ParentOf(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Cuts after the last ')' plus the blank, leaving "state ppid ...", so fields[1] is the
    // parent. For example, "42 (a) b) S 7 ..." leaves "S 7 ..." and returns 7, where splitting the
    // whole line would misread the name.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

}  // namespace

StoppedServer::StoppedServer() {
    // The first line of postmaster.pid is the server's process id.
    QFile pidFile(QDir(ClusterPath()).filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly)) return;
    const qint64 postmaster = QString::fromLatin1(pidFile.readLine()).trimmed().toLongLong();
    // When the pid file is missing or the stop fails, stopped_ stays empty and resume does
    // nothing.
    if (postmaster <= 0 || ::kill(pid_t(postmaster), SIGSTOP) != 0) return;
    // Stopped first, it starts no process that would escape.
    stopped_ << postmaster;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString pid = QFileInfo(processes.next()).fileName();
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        // Only numeric /proc entries whose parent is the postmaster are stopped, which means
        // direct children alone.
        if (number && ParentOf(pid) == postmaster && ::kill(pid_t(id), SIGSTOP) == 0)
            stopped_ << id;
    }
}

void StoppedServer::resume() {
    // Continues every stopped process, then clears the list so that a second call sends nothing.
    for (const qint64 pid : stopped_) ::kill(pid_t(pid), SIGCONT);
    stopped_.clear();
}

void RestartServer() {
    QProcess script;
    // The script path is found from the resources folder, and the server folder tells it which
    // cluster to restart.
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(VERIMOND_RESOURCES_DIR "/../tests/support/test_server.sh"),
                  QStringLiteral("restart"), ServerFolder()});
    // A run longer than 120 s, a crash or a nonzero exit ends the program with the script's error
    // output.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        qFatal("the test database server did not restart: %s",
               script.readAllStandardError().constData());
}

bool ServerRun() { return !qEnvironmentVariableIsEmpty("VERIMOND_TEST_SERVER"); }

data::ServerAddress CreateServerDatabase() {
    data::ServerAddress address = MaintenanceAddress();
    // Id128 gives 32 hex digits without braces or hyphens, so the name needs no quoting in create
    // and drop.
    address.name = QStringLiteral("vt_") + QUuid::createUuid().toString(QUuid::Id128);
    RunOnServer(QStringLiteral("create database ") + address.name);
    return address;
}

void WriteServerSetting(const QString& folder, const data::ServerAddress& address) {
    QFile setting(QDir(folder).filePath(QString::fromLatin1(data::kSettingFileName)));
    // It holds the password: for the owner alone, as the stations keep it.
    if (!setting.open(QIODevice::WriteOnly) ||
        !setting.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        setting.write(data::ServerSettingText(address).toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(setting.fileName()));
}

QSqlDatabase OpenOtherStation(const data::DatabaseTarget& target, const QString& name) {
    if (target.engine == data::Engine::Server) {
        QString error;
        QSqlDatabase db = data::OpenServerConnection(name, target.server, &error);
        // On failure the closed connection is still returned, so callers check isOpen.
        if (!db.isOpen()) qWarning("another station cannot connect: %s", qPrintable(error));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(target.file);
    // The 5000 ms busy timeout matches the stations' 5 s lock timeout that AdminAtOnce's hold
    // stays under. Whether the open succeeded is left for the caller to check.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    return db;
}

void FailInsertsInto(const QString& table) {
    // Acts on the program's own connection. Afterwards every insert into table fails with "disk
    // full"; on the server the trigger needs a plpgsql function, while the file's trigger raises
    // in its own body.
    if (data::CurrentEngine() == data::Engine::Server) {
        data::Execute(
            QStringLiteral("create function refuse_insert() returns trigger language "
                           "plpgsql as $$ begin raise exception 'disk full'; end $$"));
        data::Execute(QStringLiteral("create trigger refuse before insert on %1 for each row "
                                     "execute function refuse_insert()")
                          .arg(table));
        return;
    }
    data::Execute(QStringLiteral("create trigger refuse before insert on %1 begin select "
                                 "raise(abort, 'disk full'); end")
                      .arg(table));
}

void DropServerDatabase(const data::ServerAddress& address) {
    // if exists makes a second drop harmless, and with (force) ends sessions still connected so
    // the drop does not wait on them.
    RunOnServer(QStringLiteral("drop database if exists ") + address.name +
                QStringLiteral(" with (force)"));
}

}  // namespace testing_support
