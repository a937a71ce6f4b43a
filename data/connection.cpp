#include "data/connection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <memory>

#include "data/backup.h"
#include "data/database_lock.h"
#include "data/errors.h"
#include "data/file_names.h"
#include "data/file_system.h"
#include "data/log.h"
#include "data/records.h"
#include "data/schema.h"
#include "data/server_watch.h"
#include "data/sql_dialect.h"

namespace data {
namespace {

// How long opening waits for a restore or a compaction that holds the file alone: the swap
// of files takes moments; a longer hold is reported instead of waited for.
constexpr int kOpenWaitMs = 10000;

// The server ends a plain statement that runs longer than this (statement_timeout): the
// program's statements take milliseconds, their write transactions are short, and a wait
// for another station's lock ends after 5 s anyway.
constexpr int kStatementLimitMs = 20000;
// Statements that move much data (LongStatements: staging with pictures and reading it back).
constexpr int kLongStatementLimitMs = 600000;
// How much longer than the server's own limit a silent server is waited for before the line
// is given up: a live server has answered by then, if only to say it ended the statement.
constexpr int kAnswerGraceMs = 5000;
// While the server stays away, a new connection is tried at most this often.
constexpr qint64 kRetryAfterMs = 10000;

// Held while adocnn is open on a file, so a restore knows the database is in use.
std::unique_ptr<DatabaseUseLock>& UseLock() {
    static std::unique_ptr<DatabaseUseLock> lock;
    return lock;
}

// What adocnn is open on, and why the last open failed.
struct Opened {
    QString file;  // the embedded file; empty for a server
    bool networkFolder = false;
    QString detail;         // the server's words, or the setting's problem
    bool diskFull = false;  // the last open of a file failed for a full disk
    QString warning;        // data files that others can read
    int transactions = 0;   // open Transaction guards
    // When opening a lost server line again last failed: while the server is away, every
    // statement would otherwise wait for the connection timeout anew.
    QElapsedTimer reopenFailed;
    QString server;                   // the server, as staff read it; empty for a file
    QString settingFile;              // the verimond.ini that names the server
    int limitMs = kStatementLimitMs;  // the server's statement_timeout of this session
    int longWork = 0;                 // open LongStatements scopes
};

Opened& Current() {
    static Opened opened;
    return opened;
}

bool IsServerConnection(const QSqlDatabase& db) {
    return db.isValid() && db.driverName() == DialectOf(Engine::Server).driver;
}

// How long a statement on adocnn may go without a word from the server. Long transfers
// (LongStatements) keep the server talking, so the bound stays the plain one: a stopped
// server is noticed as soon in the middle of long work as anywhere.
int AnswerBoundMs() { return kStatementLimitMs + kAnswerGraceMs; }

// The server and the setting file that names it, for a message about the line to it.
QString ServerNote() {
    if (Current().server.isEmpty()) return QString();
    if (Current().settingFile.isEmpty()) return QStringLiteral("(%1)").arg(Current().server);
    return QStringLiteral("(%1,设置文件 %2)").arg(Current().server, Current().settingFile);
}

QString LostLineText() {
    return QStringLiteral("与数据库服务器的连接断开了,请检查网络和服务器后再试") + ServerNote();
}

QString EngineText(const QSqlError& error) {
    // Another station held what the statement needed for longer than the wait allows:
    // lock_not_available on a server (the session's lock_timeout); SQLITE_BUSY or
    // SQLITE_LOCKED, extended codes included, on the file (its busy timeout).
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    const bool embedded = CurrentEngine() == Engine::Embedded;
    const bool fileBusy = numeric && embedded && (code == 5 || code == 6);
    const QString state = error.nativeErrorCode();
    if (state == QLatin1String("55P03") || fileBusy)
        return QStringLiteral("另一台电脑正在修改同样的数据,请稍后再试");
    if (embedded && !Current().file.isEmpty() && IsDiskFullError(error, Current().file))
        return DiskFullText(Current().file);
    if (!embedded) {
        // query_canceled: the session's statement_timeout ended it.
        if (state == QLatin1String("57014"))
            return QStringLiteral("数据库服务器没有在 %1 秒内完成操作,请稍后再试")
                .arg(Current().limitMs / 1000);
        if (state == QLatin1String("53100"))  // disk_full
            return DiskFullTextNamed(Current().server);
        // connection_exception, and the server shutting down or starting up.
        if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
            state == QLatin1String("57P02") || state == QLatin1String("57P03"))
            return LostLineText();
    }
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("数据库操作失败");
    return text;
}

// The settings of a server session that the program's statements rely on.
bool SetUpServerSession(QSqlDatabase& db, QString* error, int limitMs = kStatementLimitMs) {
    QSqlQuery query(db);
    // Text is quoted by doubling single quotes alone; a backslash must mean itself.
    // Thumbnails come back as hex, the shortest text form of bytes.
    // A wait for another station's lock ends after a few seconds: their write transactions
    // last milliseconds (the slow work is done before they begin), so a longer wait means
    // that station is busy with something long, and this one says so instead of hanging.
    // A statement ends after statement_timeout; long work raises it (LongStatements).
    const QStringList statements = {QStringLiteral("set standard_conforming_strings = on"),
                                    QStringLiteral("set bytea_output = hex"),
                                    QStringLiteral("set client_min_messages = warning"),
                                    QStringLiteral("set lock_timeout = '5s'"),
                                    QStringLiteral("set statement_timeout = %1").arg(limitMs)};
    // The server is silent while stopped: each step is watched like any statement.
    const ServerWatch watch(db, ServerWatch::Kind::Transaction, limitMs + kAnswerGraceMs);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            *error = EngineText(query.lastError());
            return false;
        }
    }
    // Creation dates are the station's local time, as the file writes them. A zone the
    // server does not know by name is given as today's offset.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (zone.isEmpty() ||
        !query.exec(QStringLiteral("set time zone '") + SqlQuote(zone) + QStringLiteral("'"))) {
        const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
        query.exec(QStringLiteral("set time zone interval '%1%2:%3' hour to minute")
                       .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                       .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                       .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0')));
    }
    return !watch.gaveUp();
}

void CloseServerLine(QSqlDatabase& db) {
    ForgetServerLine(db);
    db.close();
}

// Opens adocnn's lost server line again. Never inside a transaction, whose statements
// would be lost with the old line; at most every ten seconds while the server stays away.
bool ReopenServerLine(QSqlDatabase& db) {
    if (Current().transactions > 0) return false;
    CloseServerLine(db);
    if (Current().reopenFailed.isValid() && !Current().reopenFailed.hasExpired(kRetryAfterMs))
        return false;
    QString error;
    if (!db.open() || !SetUpServerSession(db, &error, Current().limitMs)) {
        CloseServerLine(db);
        Current().reopenFailed.start();
        return false;
    }
    Current().reopenFailed.invalidate();
    return true;
}

// The engine's own words for the log, its error code included.
QString LogText(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code.isEmpty() ? error.text() : QStringLiteral("[%1] %2").arg(code, error.text());
}

[[noreturn]] void Fail(const QString& text, const QString& logged, const QString& statement) {
    LogFailedStatement(logged, statement);
    throw DbError(text);
}

// statement is what was about to run, for the log. A server line that is gone, or that the
// server closed while it lay idle (a restart), is opened again first: the statement has not
// been sent, so it runs on the new line as if nothing had happened.
QSqlDatabase OpenDatabaseOrThrow(const QString& statement) {
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (IsServerConnection(db)) {
        const bool gone = !db.isOpen() || (Current().transactions == 0 && ServerClosedIdleLine(db));
        if (gone && !ReopenServerLine(db))
            Fail(LostLineText(), QStringLiteral("the server connection is lost"), statement);
    }
    if (!db.isValid() || !db.isOpen())
        Fail(QStringLiteral("数据库没有连接"), QStringLiteral("no database connection"), statement);
    return db;
}

enum class Repeat { Safe, Never };

// What one run of a statement gave.
struct Outcome {
    bool ok = false;
    Rows rows;
    int changed = 0;
    QSqlError failure;
    bool lost = false;    // the server line is gone
    bool gaveUp = false;  // ... because the server stayed silent
};

// Notes how a failed run ended: whether the server line went with it (the next statement
// then opens a new one) and, when the server fell silent, that the next try waits a while.
void Classify(QSqlDatabase& db, const QSqlQuery& query, bool gaveUp, Outcome* out) {
    out->failure = query.lastError();
    out->gaveUp = gaveUp;
    out->lost = gaveUp || ServerLineBroken(db);
    if (out->gaveUp) Current().reopenFailed.start();
}

// Runs sql and takes its rows, watched while it waits on a server. Forward only: the
// server's rows arrive while they are read, so reading them is part of the wait.
Outcome Attempt(QSqlDatabase db, const QString& sql) {
    Outcome out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs(),
                            Current().limitMs + kAnswerGraceMs);
    if (query.exec(sql)) {
        out.changed = query.numRowsAffected();
        while (query.next()) out.rows.push_back(query.record());
        // A failure may come between the rows.
        out.ok = !query.lastError().isValid();
        if (out.ok) return out;
        out.rows.clear();
    }
    Classify(db, query, watch.gaveUp(), &out);
    return out;
}

[[noreturn]] void FailWith(const Outcome& out, const QString& sql) {
    const QString text = out.lost ? LostLineText() : EngineText(out.failure);
    Fail(text,
         out.gaveUp ? QStringLiteral("no answer from the server: ") + LogText(out.failure)
                    : LogText(out.failure),
         sql);
}

// Runs sql; a statement that failed because the server line was lost is run again on a
// new line when that is safe (a read outside a transaction), never when it may have
// reached the server (a write), and never after the server fell silent (it would only wait
// again).
Outcome Run(const QString& sql, Repeat repeat) {
    Outcome out = Attempt(OpenDatabaseOrThrow(sql), sql);
    if (out.ok) return out;
    if (out.lost && !out.gaveUp) {
        QSqlDatabase db = Connection();
        if (ReopenServerLine(db) && repeat == Repeat::Safe) {
            Outcome again = Attempt(db, sql);
            if (again.ok) return again;
            out = again;
        }
    }
    FailWith(out, sql);
}

// Sets the server's statement_timeout of adocnn's session; false when it could not.
bool SetStatementLimit(int limitMs) {
    QSqlDatabase db = Connection();
    if (!IsServerConnection(db) || !db.isOpen()) return false;
    QSqlQuery query(db);
    const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs());
    return query.exec(QStringLiteral("set statement_timeout = %1").arg(limitMs));
}

}  // namespace

QString DatabasePathInCurrentDirectory() { return QDir::current().filePath(kDatabaseFileName); }

// The staff's word on data files that other accounts can read and we cannot change.
QString OpenFilesWarning(const QStringList& files, const QString& databasePath) {
    if (files.isEmpty()) return QString();
    const bool shared = DataFileModesFor(QFileInfo(databasePath).absolutePath()).shared;
    return QStringLiteral(
               "这些数据文件其他帐户也能读取(数据库中有管理员密码),本帐户不是它们的所有者,"
               "无法更改:\n%1\n请让文件的所有者启动一次 Verimond,或由所有者执行 chmod %2 "
               "这些文件。")
        .arg(files.join(QLatin1Char('\n')),
             shared ? QStringLiteral("o-rwx") : QStringLiteral("go-rwx"));
}

OpenResult OpenConnection(const QString& filePath) {
    CloseConnection();
    Current().detail.clear();
    Current().diskFull = false;
    Current().warning.clear();
    QFileInfo info(filePath);
    const QString path = info.absoluteFilePath();
    // No database and no lock: nothing to wait for, and no lock file left in a stray folder.
    if (!info.exists() && !QFileInfo::exists(DatabaseUseLock::LockFileFor(path)))
        return OpenResult::Missing;

    // Nothing touches the database's files before the use lock is held: a restore swaps them
    // under the lock alone, and a handle opened before would stay on the replaced file.
    QString problem;
    UseLock() = LockDatabaseForUse(path, kOpenWaitMs, &problem);
    if (!problem.isEmpty()) {
        UseLock().reset();
        Current().detail = problem;
        Current().diskFull = FolderOutOfSpace(path);
        return OpenResult::Failed;
    }
    // A folder where no lock file can be made (read-only media) is used without one.
    if (UseLock()->state() == DatabaseUseLock::State::Busy) {
        UseLock().reset();
        return OpenResult::Busy;
    }
    const auto refuse = [](OpenResult result) {
        UseLock().reset();
        return result;
    };
    info.refresh();
    if (!info.exists() || !info.isFile()) return refuse(OpenResult::Missing);

    // Nothing opens the file for writing before its mark says it is ours: even a plain
    // read-write open and close would fold a foreign file's -wal into it.
    switch (ReadFileMark(path)) {
        case FileMark::Ours:
            break;
        case FileMark::NotOurs:
            return refuse(OpenResult::NotOurs);
        case FileMark::Newer:
            return refuse(OpenResult::Newer);
        case FileMark::Damaged:
            return refuse(OpenResult::Damaged);
        case FileMark::Unreadable:
            Current().diskFull = FolderOutOfSpace(path);
            return refuse(OpenResult::Failed);
    }
    // Ours: kept from other accounts before SQLite opens it and makes its logs with its mode.
    FitDataFiles(path);

    OpenResult result = OpenResult::Opened;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(DialectOf(Engine::Embedded).driver, kConnectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QSqlError failure;
        if (!db.open()) {
            result = OpenResult::Failed;
            failure = db.lastError();
        } else {
            // A mark that cannot be read (a full disk leaves no room for the shared memory
            // of the log) says nothing about whose file it is.
            if (!CheckSchemaMark(db, &failure))
                result = failure.isValid() ? OpenResult::Failed : OpenResult::NotOurs;
            const bool network =
                result == OpenResult::Opened && IsOnNetworkFileSystem(info.absolutePath());
            if (result == OpenResult::Opened && !PrepareOpenedDatabase(db, network))
                result = OpenResult::Failed;
            if (result == OpenResult::Opened) {
                Current().file = path;
                Current().networkFolder = network;
                // The logs SQLite made on opening take the file's mode, but our own group.
                Current().warning = OpenFilesWarning(FitDataFiles(path), path);
            }
        }
        if (result == OpenResult::Failed) {
            Current().diskFull =
                failure.isValid() ? IsDiskFullError(failure, path) : FolderOutOfSpace(path);
        }
        if (result != OpenResult::Opened) {
            db.close();
            UseLock().reset();
        }
    }
    if (result != OpenResult::Opened) QSqlDatabase::removeDatabase(kConnectionName);
    return result;
}

bool IsDiskFullError(const QSqlError& error, const QString& databaseFile) {
    if (!error.isValid()) return false;
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (numeric && code == 13) return true;  // SQLITE_FULL
    // SQLITE_IOERR and SQLITE_CANTOPEN: the shared memory or a log that could not grow.
    const bool io = !numeric || code == 10 || code == 14;
    return io && FolderOutOfSpace(databaseFile);
}

QString OpenFailureReason(OpenResult result, const QString& filePath) {
    switch (result) {
        case OpenResult::Opened:
            return QString();
        case OpenResult::Missing:
            return QStringLiteral("找不到数据库文件: %1").arg(filePath);
        case OpenResult::NotOurs:
            return QStringLiteral("不是本程序的数据库文件: %1").arg(filePath);
        case OpenResult::Newer:
            return QStringLiteral("数据库文件由新版本的程序建立,请使用新版本打开: %1")
                .arg(filePath);
        case OpenResult::Damaged:
            return QStringLiteral(
                       "数据库文件不完整或已损坏(可能是复制时被中断),请换用完好的备份: %1")
                .arg(filePath);
        case OpenResult::Busy:
            return QStringLiteral("数据库文件正在恢复备份或整理(被独占使用),请稍后再试: %1")
                .arg(filePath);
        case OpenResult::Failed:
            if (Current().diskFull) return DiskFullText(filePath);
            break;
        case OpenResult::Empty:
        case OpenResult::BadSetting:
            break;
    }
    const QString detail = Current().detail.trimmed();
    return QStringLiteral("无法打开数据库文件(可能正被占用或没有读写权限): %1%2")
        .arg(filePath, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
}

QSqlDatabase OpenServerConnection(const QString& name, const ServerAddress& server,
                                  QString* error) {
    if (!QSqlDatabase::isDriverAvailable(DialectOf(Engine::Server).driver)) {
        *error = QStringLiteral("缺少 Qt 的 PostgreSQL 驱动(软件包 libqt6sql6-psql)");
        return QSqlDatabase();
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(DialectOf(Engine::Server).driver, name);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.name);
    db.setUserName(server.user);
    db.setPassword(server.password);
    // A server that does not answer is reported after a few seconds, not after minutes, and
    // a line cut while a statement waits is given up after ten seconds rather than the
    // quarter of an hour TCP would wait by itself. Neither notices a server whose kernel
    // still answers while the server itself is stopped: ServerWatch does.
    db.setConnectOptions(QStringLiteral(
        "connect_timeout=5;application_name=verimond;keepalives_idle=10;keepalives_interval=5;"
        "keepalives_count=3;tcp_user_timeout=10000"));
    if (!db.open()) {
        *error = EngineText(db.lastError());
        return db;
    }
    if (!SetUpServerSession(db, error)) db.close();
    return db;
}

OpenResult OpenDatabase(const DatabaseTarget& target) {
    CloseConnection();
    Current().detail.clear();
    Current().diskFull = false;
    if (!target.problem.isEmpty()) {
        Current().detail = target.problem;
        return OpenResult::BadSetting;
    }
    if (target.engine == Engine::Embedded) return OpenConnection(target.file);

    OpenResult result = OpenResult::Failed;
    QString error;
    {
        QSqlDatabase db = OpenServerConnection(kConnectionName, target.server, &error);
        if (db.isOpen()) {
            const ServerWatch watch(db, ServerWatch::Kind::Transaction, AnswerBoundMs());
            // Read from the catalogue only: a database that is not ours is never written.
            int version = 0;
            switch (InspectServerDatabase(db, &version, &error)) {
                case ServerState::Ours:
                    result = OpenResult::Opened;
                    break;
                case ServerState::Empty:
                    result = OpenResult::Empty;
                    break;
                case ServerState::NotOurs:
                    result = OpenResult::NotOurs;
                    break;
                case ServerState::Newer:
                    result = OpenResult::Newer;
                    break;
                case ServerState::Unreadable:
                    result = OpenResult::Failed;
                    break;
            }
            if (result == OpenResult::Opened && version < kSchemaVersion &&
                !UpgradeServerSchema(db, &error))
                result = OpenResult::Failed;
            if (watch.gaveUp()) {
                result = OpenResult::Failed;
                error = QStringLiteral("数据库服务器没有响应");
            }
            if (result != OpenResult::Opened) CloseServerLine(db);
        }
    }
    if (result != OpenResult::Opened) {
        QSqlDatabase::removeDatabase(kConnectionName);
        Current().detail = error;
    } else {
        Current().server = DescribeTarget(target);
        Current().settingFile = QDir::toNativeSeparators(target.settingFile);
    }
    return result;
}

QString OpenFailureReason(OpenResult result, const DatabaseTarget& target) {
    if (result == OpenResult::BadSetting)
        return QStringLiteral("数据库设置有误: %1").arg(Current().detail);
    if (target.engine == Engine::Embedded) return OpenFailureReason(result, target.file);
    const QString server = DescribeTarget(target);
    switch (result) {
        case OpenResult::Opened:
            return QString();
        case OpenResult::NotOurs:
            return QStringLiteral("服务器上的数据库不是本程序的数据库: %1").arg(server);
        case OpenResult::Newer:
            return QStringLiteral("服务器上的数据库由新版本的程序建立,请使用新版本打开: %1")
                .arg(server);
        case OpenResult::Empty:
            return QStringLiteral(
                       "服务器上的数据库还是空的,请先用 verimond-admin init 建立数据表: %1")
                .arg(server);
        default:
            break;
    }
    const QString detail = Current().detail.trimmed();
    // The staff look for the server in the setting file; it is named with the failure.
    const QString setting =
        target.settingFile.isEmpty()
            ? QString()
            : QStringLiteral("\n设置文件: %1").arg(QDir::toNativeSeparators(target.settingFile));
    return QStringLiteral("无法连接%1%2%3")
        .arg(server, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail), setting);
}

void CloseConnection() {
    if (!QSqlDatabase::contains(kConnectionName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isOpen()) CloseServerLine(db);
    }
    QSqlDatabase::removeDatabase(kConnectionName);
    UseLock().reset();
    Current().file.clear();
    Current().networkFolder = false;
    Current().warning.clear();
    Current().transactions = 0;
    Current().reopenFailed.invalidate();
    Current().server.clear();
    Current().settingFile.clear();
    Current().limitMs = kStatementLimitMs;
    Current().longWork = 0;
}

bool IsConnected() {
    return QSqlDatabase::contains(kConnectionName) &&
           QSqlDatabase::database(kConnectionName, false).isOpen();
}

QSqlDatabase Connection() { return QSqlDatabase::database(kConnectionName, false); }

QString ConnectedDatabaseFile() { return IsConnected() ? Current().file : QString(); }

QString ConnectedFileWarning() { return IsConnected() ? Current().warning : QString(); }

bool ConnectedOnNetworkFolder() { return IsConnected() && Current().networkFolder; }

qint64 ConnectedDatabaseBytes() {
    if (!IsConnected()) return 0;
    if (CurrentEngine() == Engine::Embedded)  // pages not yet folded in wait in the -wal
        return QFileInfo(Current().file).size() +
               QFileInfo(Current().file + QStringLiteral("-wal")).size();
    const Rows rows = QueryRows(QStringLiteral("select pg_database_size(current_database())"));
    return rows.empty() ? 0 : rows.front().value(0).toLongLong();
}

Rows QueryRows(const QString& sql) { return Run(sql, Repeat::Safe).rows; }

void Execute(const QString& sql) { Run(sql, Repeat::Never); }

int ExecuteCount(const QString& sql) { return Run(sql, Repeat::Never).changed; }

Rows ExecuteReturning(const QString& sql) { return Run(sql, Repeat::Never).rows; }

qint64 AppendRow(const QString& table, const ColumnValues& values) {
    QStringList names;
    QStringList marks;
    for (const auto& [name, value] : values) {
        names << name;
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("insert into %1(%2) values(%3)")
                      .arg(table, names.join(','), marks.join(','));
    // The server hands the new key back with the insert; the file knows its last rowid.
    const bool server = CurrentEngine() == Engine::Server;
    const QString key = GeneratedKeyOf(table);
    if (server && !key.isEmpty()) sql += QStringLiteral(" returning ") + key;
    QSqlDatabase db = OpenDatabaseOrThrow(sql);
    Outcome out;
    {
        QSqlQuery query(db);
        const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs());
        if (query.prepare(sql)) {
            for (const auto& pair : values) query.addBindValue(pair.second);
            if (query.exec()) {
                if (!server) return query.lastInsertId().toLongLong();
                if (key.isEmpty()) return 0;
                if (query.next()) return query.value(0).toLongLong();
            }
        }
        Classify(db, query, watch.gaveUp(), &out);
    }
    // The row is never written twice: the insert may have reached the server before the
    // line went. The next statement opens a new line.
    FailWith(out, sql);
}

namespace {

// A write that changes nothing: the file's write lock comes with the first write of a
// transaction (Qt's driver begins every transaction deferred), and from then on no other
// station writes until this one ends.
void TakeFileWriteLock(const QString& table) {
    Execute(QStringLiteral("delete from ") + table + QStringLiteral(" where 1=0"));
}

}  // namespace

void LockTableForWriting(const QString& table) {
    if (CurrentEngine() == Engine::Server)
        Execute(QStringLiteral("lock table ") + table +
                QStringLiteral(" in share row exclusive mode"));
    else
        TakeFileWriteLock(table);
}

int LockRowsForWriting(const QString& table, const QString& condition) {
    const QString rows = QStringLiteral(" from ") + table + QStringLiteral(" where ") + condition;
    if (CurrentEngine() == Engine::Server)
        return static_cast<int>(
            QueryRows(QStringLiteral("select 1") + rows + QStringLiteral(" for update")).size());
    TakeFileWriteLock(table);
    const Rows count = QueryRows(QStringLiteral("select count(*)") + rows);
    return count.empty() ? 0 : count.front().value(0).toInt();
}

QString TextOf(const QSqlRecord& row, const QString& column) {
    const QVariant value = row.value(column);
    if (!value.isValid() || value.isNull()) return QString();
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

QString LostServerLineText() { return LostLineText(); }

void FailStatement(const QSqlQuery& query) {
    Outcome out;
    QSqlDatabase db = Connection();
    Classify(db, query, false, &out);
    FailWith(out, query.lastQuery());
}

Transaction::Transaction() {
    const QString begin = QStringLiteral("begin");
    QSqlDatabase db = OpenDatabaseOrThrow(begin);
    const auto tryBegin = [&db](Outcome* out) {
        const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs());
        if (db.transaction()) return true;
        out->failure = db.lastError();
        out->gaveUp = watch.gaveUp();
        out->lost = out->gaveUp || ServerLineBroken(db);
        if (out->gaveUp) Current().reopenFailed.start();
        return false;
    };
    Outcome out;
    if (!tryBegin(&out)) {
        // Nothing has happened yet, so beginning again on a new line is safe.
        const bool again = out.lost && !out.gaveUp && ReopenServerLine(db) && tryBegin(&out);
        if (!again) FailWith(out, begin);
    }
    open_ = true;
    ++Current().transactions;
    // Statements inside may be run by others than this layer; a silent server ends them too.
    watch_ = std::make_unique<ServerWatch>(db, ServerWatch::Kind::Transaction, AnswerBoundMs());
}

Transaction::~Transaction() {
    if (!open_) return;
    watch_.reset();
    QSqlDatabase db = Connection();
    // A cut server line has taken the transaction with it.
    if (db.isOpen()) {
        const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs());
        if (!db.rollback()) LogFailedStatement(LogText(db.lastError()), QStringLiteral("rollback"));
    }
    --Current().transactions;
}

void Transaction::commit() {
    const QString commit = QStringLiteral("commit");
    watch_.reset();
    QSqlDatabase db = OpenDatabaseOrThrow(commit);
    open_ = false;
    --Current().transactions;
    Outcome out;
    {
        const ServerWatch watch(db, ServerWatch::Kind::Statement, AnswerBoundMs());
        if (db.commit()) return;
        out.failure = db.lastError();
        out.gaveUp = watch.gaveUp();
        out.lost = out.gaveUp || ServerLineBroken(db);
    }
    if (out.gaveUp) Current().reopenFailed.start();
    if (db.isOpen()) db.rollback();
    FailWith(out, commit);
}

LongStatements::LongStatements() {
    if (CurrentEngine() != Engine::Server || !IsConnected()) return;
    active_ = true;
    if (Current().longWork++ > 0) return;
    Current().limitMs = kLongStatementLimitMs;
    // A server that cannot be told ends a long transfer early; the work fails and can be
    // done again.
    SetStatementLimit(kLongStatementLimitMs);
}

LongStatements::~LongStatements() {
    if (!active_ || Current().longWork <= 0 || --Current().longWork > 0) return;
    // Inside a transaction that failed the setting cannot be changed; the rollback then
    // puts back the plain limit anyway.
    SetStatementLimit(kStatementLimitMs);
    Current().limitMs = kStatementLimitMs;
}

}  // namespace data
