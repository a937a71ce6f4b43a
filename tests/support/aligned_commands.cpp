/*
 * Lines up several verimond-admin processes behind a hold taken by a second connection.
 * AdminAtOnce opens that connection and takes the hold, runs whileHeld inside it, and starts every
 * command. It then waits until the commands are blocked (server) or a fixed pause passes (file),
 * commits, and collects each process's exit code and output in the order of commands. If any step
 * of taking the hold fails, the commands still run, but nothing blocks them. WaitingSessions
 * drives the early release on the server.
 */
#include "support/aligned_commands.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <memory>

#include "data/database_setting.h"
#include "support/server_run.h"

namespace testing_support {
namespace {

// Below the stations' lock timeout (5 s), so no command gives up meanwhile.
constexpr int kLongestHoldMs = 4000;
// What the file's commands get to start and read before the writes are let go.
constexpr int kFileHoldMs = 2500;

// Warns with the statement and the driver's error and returns false, so the chain that takes the
// hold stops at its first failed step.
bool Run(QSqlQuery& query, const QString& sql) {
    if (query.exec(sql)) return true;
    qWarning("the holding station cannot run %s: %s", qPrintable(sql),
             qPrintable(query.lastError().text()));
    return false;
}

// Other sessions of the server database that wait for a lock.
int WaitingSessions(QSqlDatabase& db) {
    QSqlQuery query(db);
    // A failed query or an empty result reads as 0 waiting sessions, which keeps the polling loop
    // going until its deadline.
    if (!query.exec(QStringLiteral("select count(*) from pg_stat_activity where "
                                   "datname=current_database() and wait_event_type='Lock' and "
                                   "pid<>pg_backend_pid()")) ||
        !query.next())
        return 0;
    return query.value(0).toInt();
}

}  // namespace

std::vector<AdminResult> AdminAtOnce(const std::vector<QStringList>& commands, const QString& table,
                                     const std::function<void(QSqlDatabase&)>& whileHeld) {
    const data::DatabaseTarget target = data::DatabaseOfFolder(QDir::currentPath());
    const bool server = target.engine == data::Engine::Server;
    const QString name = QStringLiteral("holding-station");
    std::vector<AdminResult> results;
    {
        QSqlDatabase held = OpenOtherStation(target, name);
        QSqlQuery query(held);
        // On the server, exclusive mode still lets others read the table but blocks their writes.
        // On the file, begin immediate takes the database's write lock at once. holding is false
        // when the connection is closed or any step fails.
        const bool holding =
            held.isOpen() && (server ? Run(query, QStringLiteral("begin")) &&
                                           Run(query, QStringLiteral("lock table ") + table +
                                                          QStringLiteral(" in exclusive mode"))
                                     : Run(query, QStringLiteral("begin immediate")));
        // Runs before the commands start, so its change sits in the same transaction and is
        // committed only when the hold is released.
        if (holding && whileHeld) whileHeld(held);

        // QProcess cannot be copied, so each is kept behind a pointer.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList& args : commands) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(VERIMOND_ADMIN_PATH, args);
        }
        QElapsedTimer heldFor;
        heldFor.start();
        if (server) {
            // Polls every 20 ms until at least as many other sessions wait on a lock as there are
            // commands, or kLongestHoldMs passes. For example, three commands are released once
            // three sessions wait, and at the latest after 4 s.
            while (!heldFor.hasExpired(kLongestHoldMs) &&
                   WaitingSessions(held) < static_cast<int>(commands.size()))
                QThread::msleep(20);
        } else {
            QThread::msleep(kFileHoldMs);
        }
        // The commit lets the blocked writes go. finish releases the query before the connection
        // closes.
        if (holding) Run(query, QStringLiteral("commit"));
        query.finish();

        for (const auto& process : processes) {
            // Each wait allows 120 s from when it begins. A timed-out process is killed and
            // recorded with exit code -1 and empty output.
            if (!process->waitForFinished(120000)) {
                process->kill();
                process->waitForFinished();
                results.push_back({-1, {}, QStringLiteral("timed out")});
                continue;
            }
            // A crashed process counts as exit code -1.
            results.push_back(
                {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                 QString::fromUtf8(process->readAllStandardOutput()),
                 QString::fromUtf8(process->readAllStandardError())});
        }
        // Closed inside the scope so every handle on the connection is gone before removeDatabase,
        // which otherwise warns that the connection is still in use.
        held.close();
    }
    QSqlDatabase::removeDatabase(name);
    return results;
}

}  // namespace testing_support
