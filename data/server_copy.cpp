/*
 * Copies one of our SQLite database files into an empty server database, verifying the copy before
 * committing it. CopyFileToServer checks that the file exists and takes its use lock alone. It
 * then checks the file's mark and opens a read-only file connection and a server connection under
 * names unique to this call. CopyWith reads the file inside one read transaction and writes inside
 * one server transaction. Within those, it creates the schema and copies the tables in kCopied
 * order through a Copier, then compares row counts and thumbnail byte totals. It commits only when
 * every check agrees and otherwise rolls back.
 */
#include "data/server_copy.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <map>
#include <optional>

#include "data/backup.h"
#include "data/connection.h"
#include "data/database_lock.h"
#include "data/schema.h"
#include "data/server_watch.h"

namespace data {
namespace {

// Each field is plain text that is spliced into SQL as written; columns is a comma-separated list
// whose order fixes the bind positions.
struct TableColumns {
    const char* table;
    const char* key;  // the generated key, empty for a table keyed by text
    const char* columns;
};

// Every column of every table, keys included, in an order where a pick's sample and a
// sample's customer are copied before it (nothing enforces that; it reads better).
const TableColumns kCopied[] = {
    {"customer", "customerid", "customerid, customername, adddate, staus, photopath, note"},
    {"photoinfo", "id", "id, customerid, odrnum, filename, photofile, zzyq"},
    {"customerxc", "id", "id, customerid, xcmc, tczs, jxdj"},
    {"xcphoto", "id", "id, customerid, photoid, xcmc"},
    {"xclib", "id", "id, xcmc, tczs, jxdj"},
    {"print", "id", "id, photo, xcmc, filepath, customerid, zzyq"},
    {"SysSet", "", "itemname, itemvalue"},
    {"usertable", "", "username, password"},
};

// Progress is reported each 1000 rows and once more at a table's end; with 2500 rows the calls
// carry 1000, 2000 and 2500.
constexpr int kProgressEvery = 1000;
// Ten minutes, used both for the server's statement_timeout and, plus five seconds, for the
// ServerWatch.
constexpr int kCopyStatementLimitMs = 600000;

// Prefers the driver's own message and falls back to Qt's combined text when the driver gave none.
QString ErrorText(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// Returns the first column of the first row, or -1 with *error set; counts and sums are never
// negative, so callers test for a result below 0.
qint64 SingleNumber(QSqlDatabase& db, const QString& sql, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql) || !query.next()) {
        *error = ErrorText(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong();
}

// The highest key each table has ever given out: the file remembers deleted ones too, and
// the server must not give their keys again.
std::map<QString, qint64> KeysGivenOut(QSqlDatabase& source) {
    // A failed query, as on a file with no sqlite_sequence table, yields an empty map; names are
    // lowercased to match the lookup in ContinueKeys.
    std::map<QString, qint64> given;
    QSqlQuery query(source);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("select name, seq from sqlite_sequence")))
        while (query.next())
            given[query.value(0).toString().toLower()] = query.value(1).toLongLong();
    return given;
}

// Ours maps to an empty reason; Unreadable, and any value the switch does not list, falls through
// to the generic Failed reason.
QString FileReason(FileMark mark, const QString& file) {
    switch (mark) {
        case FileMark::Ours:
            return QString();
        case FileMark::NotOurs:
            return OpenFailureReason(OpenResult::NotOurs, file);
        case FileMark::Newer:
            return OpenFailureReason(OpenResult::Newer, file);
        case FileMark::Damaged:
            return OpenFailureReason(OpenResult::Damaged, file);
        case FileMark::Unreadable:
            break;
    }
    return OpenFailureReason(OpenResult::Failed, file);
}

// Holds references only, so the two connections and the progress callable must outlive it; the
// sqlite_sequence map is read once and reused for every table.
class Copier {
  public:
    Copier(QSqlDatabase& source, QSqlDatabase& target, const CopyProgress& progress)
        : source_(source), target_(target), progress_(progress) {}

    bool CopyTable(const TableColumns& t, CopyResult* result) {
        const QString table = QString::fromLatin1(t.table);
        const QString columns = QString::fromLatin1(t.columns);
        const QString key = QString::fromLatin1(t.key);
        // For the customer row the list has five commas, so width is 6 and first is "customerid";
        // the text-keyed tables are ordered by their first column instead.
        const QString first = columns.section(QLatin1Char(','), 0, 0).trimmed();
        const int width = columns.count(QLatin1Char(',')) + 1;

        CopiedTable counted{table, 0, 0};
        counted.source =
            SingleNumber(source_, QStringLiteral("select count(*) from ") + table, &result->error);
        if (counted.source < 0) return false;

        QString selected;
        // The select list may contain null in place of missing columns, but it keeps the same
        // width, so the positional binds below still line up.
        if (!SourceColumns(table, columns, &selected, result)) return false;
        QSqlQuery read(source_);
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("select %1 from %2 order by %3")
                           .arg(selected, table, key.isEmpty() ? first : key))) {
            result->error = ErrorText(read.lastError());
            return false;
        }
        QStringList marks;
        for (int i = 0; i < width; ++i) marks << QStringLiteral("?");
        QSqlQuery write(target_);
        if (!write.prepare(QStringLiteral("insert into %1(%2) values(%3)")
                               .arg(table, columns, marks.join(QLatin1Char(','))))) {
            result->error = ErrorText(write.lastError());
            return false;
        }
        qint64 done = 0;
        while (read.next()) {
            // Binds by position, so the i-th selected column fills the i-th insert column.
            for (int i = 0; i < width; ++i) write.bindValue(i, read.value(i));
            if (!write.exec()) {
                result->error =
                    QStringLiteral("%1 (表 %2)").arg(ErrorText(write.lastError()), table);
                return false;
            }
            if (++done % kProgressEvery == 0 && progress_) progress_(table, done, counted.source);
        }
        // next() also returns false on a read error, so the loop's end alone does not prove every
        // row was read.
        if (read.lastError().isValid()) {
            result->error = ErrorText(read.lastError());
            return false;
        }
        if (progress_) progress_(table, done, counted.source);

        // Text-keyed tables have no serial sequence to advance.
        if (!key.isEmpty() && !ContinueKeys(table, key, result)) return false;
        // The server's own count is read rather than done, so CopyWith compares the file against
        // what the server actually holds.
        counted.copied =
            SingleNumber(target_, QStringLiteral("select count(*) from ") + table, &result->error);
        if (counted.copied < 0) return false;
        result->tables.push_back(counted);
        return true;
    }

    // The columns as the file is read: a file of an older version, never opened by this
    // release and so not upgraded, lacks the later columns; they are copied as null.
    bool SourceColumns(const QString& table, const QString& columns, QString* selected,
                       CopyResult* result) {
        QSqlQuery query(source_);
        // Column 1 of table_info holds the column name; the comparison below ignores case.
        if (!query.exec(QStringLiteral("pragma table_info(%1)").arg(table))) {
            result->error = ErrorText(query.lastError());
            return false;
        }
        QStringList present;
        while (query.next()) present << query.value(1).toString().toLower();
        QStringList read;
        for (const QString& column : columns.split(QLatin1Char(','))) {
            const QString name = column.trimmed();
            read << (present.contains(name.toLower()) ? name : QStringLiteral("null"));
        }
        *selected = read.join(QStringLiteral(", "));
        return true;
    }

    // The server's next key follows the highest the file ever gave out.
    bool ContinueKeys(const QString& table, const QString& key, CopyResult* result) {
        // Read lazily, on the first keyed table only.
        if (!given_) given_ = KeysGivenOut(source_);
        // Takes the larger of the server's highest copied key and the file's remembered one: with
        // a highest row id of 40 and a sequence of 55, setval(…, 55, true) makes the next key 56.
        qint64 highest = SingleNumber(
            target_, QStringLiteral("select coalesce(max(%1), 0) from %2").arg(key, table),
            &result->error);
        if (highest < 0) return false;
        const auto found = given_->find(table.toLower());
        if (found != given_->end()) highest = std::max(highest, found->second);
        QSqlQuery query(target_);
        const QString sequence =
            QStringLiteral("pg_get_serial_sequence('%1', '%2')").arg(table, key);
        const QString sql =
            highest > 0 ? QStringLiteral("select setval(%1, %2, true)").arg(sequence).arg(highest)
                        : QStringLiteral("select setval(%1, 1, false)").arg(sequence);
        if (!query.exec(sql)) {
            result->error = ErrorText(query.lastError());
            return false;
        }
        return true;
    }

  private:
    QSqlDatabase& source_;
    QSqlDatabase& target_;
    const CopyProgress& progress_;
    // Empty until ContinueKeys first needs it.
    std::optional<std::map<QString, qint64>> given_;
};

CopyResult CopyWith(QSqlDatabase& source, QSqlDatabase& target, const CopyProgress& progress) {
    CopyResult result;
    // One snapshot of the file, however other stations write to it meanwhile.
    QSqlQuery snapshot(source);
    // A plain begin keeps every read below within one read transaction of the file; nothing is
    // written, and the closing rollback ends it.
    if (!snapshot.exec(QStringLiteral("begin"))) {
        result.error = ErrorText(snapshot.lastError());
        return result;
    }
    // The whole copy is one server transaction, so a failure at any point leaves the server
    // database as it was.
    if (!target.transaction()) {
        result.error = ErrorText(target.lastError());
        return result;
    }
    // Copying a studio is long work: statements may take minutes, and a server that falls
    // silent is given up after that much too.
    QSqlQuery limit(target);
    // set local lasts only for this transaction; its result is not checked.
    limit.exec(QStringLiteral("set local statement_timeout = %1").arg(kCopyStatementLimitMs));
    limit.finish();
    // The watch's limit is five seconds longer than the statement timeout.
    const ServerWatch watch(target, ServerWatch::Kind::Transaction, kCopyStatementLimitMs + 5000);
    Copier copier(source, target, progress);
    // No default rows: SysSet and usertable rows come from the file instead.
    bool ok = CreateServerSchema(target, false, &result.error);
    for (const TableColumns& table : kCopied) {
        if (!ok) break;
        ok = copier.CopyTable(table, &result);
    }
    if (ok) {
        // The first table whose counts differ fails the copy with both numbers in the message.
        for (const CopiedTable& t : result.tables) {
            if (t.source == t.copied) continue;
            result.error = QStringLiteral("表 %1 的行数不一致: 文件中 %2 行, 服务器上 %3 行")
                               .arg(t.table)
                               .arg(t.source)
                               .arg(t.copied);
            ok = false;
            break;
        }
    }
    if (ok) {
        // The file may store photofile as text or blob, so it is cast to blob to count bytes; the
        // server side counts with octet_length.
        const qint64 fileBytes = SingleNumber(
            source,
            QStringLiteral(
                "select coalesce(sum(length(cast(photofile as blob))), 0) from photoinfo"),
            &result.error);
        const qint64 serverBytes = SingleNumber(
            target,
            QStringLiteral("select coalesce(sum(octet_length(photofile)), 0) from photoinfo"),
            &result.error);
        // A failed sum on either side leaves ok false, with that query's error.
        ok = fileBytes >= 0 && serverBytes >= 0;
        if (ok && fileBytes != serverBytes) {
            result.error = QStringLiteral("缩略图的字节数不一致: 文件中 %1, 服务器上 %2")
                               .arg(fileBytes)
                               .arg(serverBytes);
            ok = false;
        }
        // Recorded even when the totals differ.
        result.thumbnailBytes = fileBytes;
    }
    if (ok && !target.commit()) {
        result.error = ErrorText(target.lastError());
        ok = false;
    }
    // A failure caused by a lost line or a watch that gave up replaces the specific error with the
    // lost-line text.
    if (!ok && (watch.gaveUp() || ServerLineBroken(target))) result.error = LostServerLineText();
    // Rollback is attempted only while the connection is still open.
    if (!ok && target.isOpen()) target.rollback();
    snapshot.exec(QStringLiteral("rollback"));
    result.ok = ok;
    return result;
}

}  // namespace

CopyResult CopyFileToServer(const QString& filePath, const ServerAddress& server,
                            const CopyProgress& progress) {
    CopyResult result;
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        // A path that is not a regular file, including a directory, is reported as missing.
        result.error = OpenFailureReason(OpenResult::Missing, filePath);
        return result;
    }
    // A station still working on the file would go on writing picks that the server never
    // sees; every program and command holds the file's use lock, so taking it alone proves
    // none is open, and keeps any from opening it during the copy. It is taken before the
    // file is read at all: a restore swaps the files under it.
    QString problem;
    // Waits up to 3000 ms for the lock; a non-empty problem means the lock could not be tried,
    // while a lock that is not held means another user holds it.
    const auto alone = LockDatabaseAlone(info.absoluteFilePath(), 3000, &problem);
    if (!problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    if (!alone->isHeld()) {
        result.error = QStringLiteral(
                           "数据库文件正在使用中(有 Verimond 程序或命令打开着它),"
                           "请先关闭所有使用它的程序: %1")
                           .arg(info.absoluteFilePath());
        return result;
    }
    // Only a file of ours is read at all, and only through a read-only connection.
    const FileMark mark = ReadFileMark(info.absoluteFilePath());
    if (mark != FileMark::Ours) {
        result.error = FileReason(mark, info.absoluteFilePath());
        return result;
    }
    // A fresh UUID per call keeps these connection names from clashing with any other connection.
    const QString id = QUuid::createUuid().toString();
    const QString sourceName = QStringLiteral("verimond-copy-source-") + id;
    const QString targetName = QStringLiteral("verimond-copy-target-") + id;
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sourceName);
        source.setDatabaseName(info.absoluteFilePath());
        // Read-only, and waits up to 5000 ms on a busy file instead of failing at once.
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!source.open()) {
            result.error = OpenFailureReason(OpenResult::Failed, info.absoluteFilePath());
        } else {
            QString error;
            QSqlDatabase target = OpenServerConnection(targetName, server, &error);
            if (!target.isOpen()) {
                // Built only to describe the server in the message.
                DatabaseTarget described;
                described.engine = Engine::Server;
                described.server = server;
                result.error =
                    QStringLiteral("无法连接%1 (%2)").arg(DescribeTarget(described), error);
            } else {
                // The whole result, error included, is replaced by the copy's own.
                result = CopyWith(source, target, progress);
                target.close();
            }
            source.close();
        }
    }
    QSqlDatabase::removeDatabase(targetName);
    QSqlDatabase::removeDatabase(sourceName);
    return result;
}

}  // namespace data
