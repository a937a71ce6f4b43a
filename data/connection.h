#pragma once
// The program's one database connection, adocnn, and the plain ways of using it.
// Reads fetch every row at once and hold nothing open afterwards.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

#include "data/database_setting.h"

namespace data {

class ServerWatch;

inline constexpr char kConnectionName[] = "adocnn";
inline constexpr char kDatabaseFileName[] = "function.dll";

enum class OpenResult {
    Opened,
    Missing,     // no file of that name
    NotOurs,     // not an SQLite file, or one without our mark
    Failed,      // the engine refused to open it (locked, unreadable)
    Newer,       // ours, written by a newer release with a schema this one does not know
    Damaged,     // ours, but cut short or unreadable inside (an interrupted copy)
    Empty,       // a server database without any table: "verimond-admin init" makes ours
    BadSetting,  // verimond.ini cannot be used
    Busy,        // a restore or a compaction holds the file alone for longer than we wait
};

// function.dll in the current directory, resolved now.
QString DatabasePathInCurrentDirectory();

// Opens adocnn on an existing database file of ours. Never creates or changes a file
// that is not ours; on any failure adocnn stays closed.
OpenResult OpenConnection(const QString& filePath);
void CloseConnection();
// Why a file was refused, for staff: one line naming the file.
QString OpenFailureReason(OpenResult result, const QString& filePath);
// Whether an SQLite failure on the database file at databaseFile came from a full disk:
// SQLITE_FULL, or an I/O failure while the file's disk has no room left.
bool IsDiskFullError(const QSqlError& error, const QString& databaseFile);

// Opens adocnn on the database a runtime folder names: its function.dll, or the server
// of its verimond.ini. A server database is used only when it carries our mark.
//
// On a server every statement is bounded: the session's statement_timeout ends a slow one
// (LongStatements raises it for long work), and a server that says nothing at all (stopped,
// frozen) is given up a few seconds after that (ServerWatch). A lost line fails with a
// message that names the server and its verimond.ini; the next statement opens a new line,
// and one that finds its idle line closed by the server (a restart) opens a new one first.
OpenResult OpenDatabase(const DatabaseTarget& target);
// Why the database was refused, for staff: one line naming the file or the server (with
// the server's own words when it refused the connection).
QString OpenFailureReason(OpenResult result, const DatabaseTarget& target);

bool IsConnected();
QSqlDatabase Connection();
// The embedded file adocnn is open on; empty when it is open on a server or closed.
// Backups and the in-use lock belong to that file alone.
QString ConnectedDatabaseFile();
// What the staff should know about adocnn's file: its data files that other accounts can
// read and that this account cannot change. Empty when there is nothing to say.
QString ConnectedFileWarning();
// Whether adocnn's file lies on a network folder (and is used without WAL).
bool ConnectedOnNetworkFolder();
// The bytes adocnn's database takes: the file, or the database on the server.
qint64 ConnectedDatabaseBytes();

// A connection of its own, under name, to a server, with the session settings every
// statement of the program relies on (standard_conforming_strings on, the station's
// time zone). Not open on failure, with *error saying why. The caller closes it and
// removes it (QSqlDatabase::removeDatabase) when done.
QSqlDatabase OpenServerConnection(const QString& name, const ServerAddress& server, QString* error);

using Rows = std::vector<QSqlRecord>;
using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// Runs a query and returns all its rows. Throws DbError with the engine's text.
Rows QueryRows(const QString& sql);
// Runs a statement without a result. Throws DbError.
void Execute(const QString& sql);
// Runs a statement without a result and returns how many rows it changed. Throws DbError.
int ExecuteCount(const QString& sql);
// Runs a writing statement that hands rows back ("... returning ...") and returns them.
// Like every write it is never run again on a reopened server line. Throws DbError.
Rows ExecuteReturning(const QString& sql);
// Appends one row (the equivalent of posting a new row through an empty updatable set)
// and returns its new key. Values are bound, blobs included.
qint64 AppendRow(const QString& table, const ColumnValues& values);

// What the staff are told when the line to the server is lost or the server fell silent,
// naming adocnn's server and its verimond.ini when it is open on one.
QString LostServerLineText();

// For a statement run on Connection() by hand that failed: logs it and throws DbError with
// the words the staff are shown (a lost server line, a full disk, another station's lock).
[[noreturn]] void FailStatement(const QSqlQuery& query);

// Inside a transaction: keeps other stations from writing table until the transaction
// ends, while they may still read it. On the file it takes the transaction's write lock
// now (see LockRowsForWriting): rows that are not there yet are locked that way too.
void LockTableForWriting(const QString& table);

// Inside a transaction, as its first statement: locks the rows of table that condition
// picks for writing until the transaction ends, and returns how many there are. What the
// transaction reads of them afterwards no other station changes or deletes before it
// commits, so a read-modify-write loses nobody's change: a server locks the rows (select
// ... for update; a station that locked them first is waited for, and its change or delete
// is seen), the file takes its write lock at once, as BEGIN IMMEDIATE would.
int LockRowsForWriting(const QString& table, const QString& condition);

// Text of a column; NULL and a missing column read as empty text.
QString TextOf(const QSqlRecord& row, const QString& column);

// Begins a transaction on adocnn; rolls back on destruction unless commit() succeeded.
class Transaction {
  public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    bool open_ = false;
    std::unique_ptr<ServerWatch> watch_;
};

// Statements that move much data on a server (staging with pictures and reading it back):
// while one is open, the server lets adocnn's statements run for minutes instead of seconds
// before it ends them. A server that falls silent is given up as soon as ever. Nothing on
// the embedded file.
class LongStatements {
  public:
    LongStatements();
    ~LongStatements();
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;

  private:
    bool active_ = false;
};

}  // namespace data
