/*
 * Holds what every admin command shares: two process-wide text streams, exits that print and
 * return 0, 1 or 2, option parsing that removes what it takes from args, and opening or inspecting
 * the database a folder names. Commands take their options first, so anything left in args can be
 * rejected as bad usage. MadePaths records each folder and file a command creates while building a
 * runtime folder. Its destructor deletes them, newest first, unless Keep was called. A command
 * therefore creates it before making anything and calls Keep only after its last step succeeded.
 */
#include "tools/admin/admin_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "data/connection.h"
#include "data/records.h"
#include "tools/admin/admin_commands.h"

namespace admin {

// Built on first use and shared by every caller, so all stdout output goes through one buffer; a
// plain '\n' does not flush it, Qt::endl or flush() does.
QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

QTextStream& Err() {
    static QTextStream err(stderr);
    return err;
}

// Qt::endl flushes, so the message is on stderr before the caller returns the 1 as its exit code.
int Fail(const QString& text) {
    Err() << "verimond-admin: " << text << Qt::endl;
    return 1;
}

namespace {

// Each line comes from the Commands table, so Usage and Help list the same commands in the same
// order; the usage strings are UTF-8 and are converted before printing.
void WriteCommands(QTextStream& stream) {
    stream << "用法:\n";
    for (const Command& command : Commands())
        stream << "  verimond-admin " << command.name << ' ' << QString::fromUtf8(command.usage)
               << '\n';
}

}  // namespace

// Err is buffered and callers return 2 at once, so it is flushed here.
int Usage() {
    WriteCommands(Err());
    Err() << "  verimond-admin --help\n";
    Err().flush();
    return 2;
}

int Help() {
    Out() << "verimond-admin: Verimond 影楼客户选片系统的管理工具\n\n";
    WriteCommands(Out());
    Out() << "  verimond-admin --help\n\n"
          << "数据库是当前文件夹中的 function.dll; init 和 demo 可以指定文件夹。\n"
          << "文件夹中的 verimond.ini 有 [database] engine=postgresql 时,数据库在它指定的\n"
          << "PostgreSQL 服务器上,所有命令都用那个数据库(见 README 和帮助)。\n"
          << "init 建立新的空数据库(含默认相册),已有的数据库文件不会被覆盖,服务器上的\n"
          << "数据库必须是空的; station 为同一服务器的另一台电脑建立完整的文件夹;\n"
          << "copy-to-server 把 function.dll 整个复制到空的服务器数据库;\n"
          << "import 从样片文件夹增加一位客户;demo 建立带演示客户的数据库。\n"
          << "init 和 demo 在任何位置执行都建立可以直接启动程序的完整文件夹(复制程序的图片和\n"
          << "页面,最后建立数据库);失败时不留下新建的文件。\n"
          << "export --folder 不写入已有导出文件的文件夹,除非加 --overwrite(从1编号,替换同名\n"
          << "文件)或 --add(保留已有文件,编号接在最大编号之后,说明文件追加);文件夹不能为空,\n"
          << "也不能在客户的样片文件夹里面;同一文件夹同时只能有一个导出。\n"
          << "password 重设管理员密码:在终端中输入两次(不显示),或从标准输入读入第一行;\n"
          << "也可以写 --new 密码,但密码会出现在本机所有帐户都能看到的进程列表中(会有警告)。\n"
          << "restore 从开始到结束独占数据库:期间启动的程序和命令最多等待 10 秒,\n"
          << "恢复完成后使用恢复后的数据库,否则提示数据库正在恢复并退出。\n\n"
          << "退出码: 0 完成; 1 操作失败(原因见标准错误输出); 2 用法错误。\n";
    Out().flush();
    return 0;
}

// An empty folder means the current directory, and the path is made absolute before the lookup. A
// warning is only printed: the target is returned either way, and any problem it carries is left
// to the caller.
data::DatabaseTarget DatabaseIn(const QString& folder) {
    const data::DatabaseTarget target = data::DatabaseOfFolder(
        QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath());
    if (!target.warning.isEmpty()) Err() << "verimond-admin: " << target.warning << Qt::endl;
    return target;
}

// Only OpenResult::Opened counts as success. A warning about the connected file is printed after a
// successful open but does not fail it; any other result is turned into a reason and printed
// through Fail.
bool OpenOrReport(const data::DatabaseTarget& database) {
    const data::OpenResult opened = data::OpenDatabase(database);
    if (opened == data::OpenResult::Opened) {
        const QString warning = data::ConnectedFileWarning();
        if (!warning.isEmpty()) Err() << "verimond-admin: 警告: " << warning << Qt::endl;
        return true;
    }
    Fail(data::OpenFailureReason(opened, database));
    return false;
}

data::ServerState InspectServerOf(const data::DatabaseTarget& target, bool* connected,
                                  QString* error) {
    // A fixed connection name, removed at the end so the next call can add it again.
    const QString name = QStringLiteral("verimond-admin-inspect");
    // Stays Unreadable when the server cannot be reached; *connected tells that case apart from an
    // unreadable database.
    data::ServerState state = data::ServerState::Unreadable;
    {
        QSqlDatabase db = data::OpenServerConnection(name, target.server, error);
        *connected = db.isOpen();
        if (*connected) {
            int version = 0;
            state = data::InspectServerDatabase(db, &version, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

// Only the first occurrence is taken. Example: with args [--name, x, --folder], --name yields x
// and leaves [--folder]. Then --folder is at the last index, so *missingValue is set, --folder is
// dropped and false is returned.
bool TakeOption(QStringList& args, const QString& name, QString* value, bool* missingValue) {
    const int at = args.indexOf(name);
    if (at < 0) return false;
    if (at + 1 >= args.size()) {
        *missingValue = true;
        args.removeAt(at);
        return false;
    }
    *value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

// Every copy of the flag is removed, so a repeated flag is not left behind as an unknown argument.
bool TakeFlag(QStringList& args, const QString& name) { return args.removeAll(name) > 0; }

// A missing value, a non-number, or zero or less all give false, and callers treat that as bad
// usage; --id 0 and --id abc both fail.
bool TakeId(QStringList& args, qint64* id) {
    QString text;
    bool missing = false;
    if (!TakeOption(args, QStringLiteral("--id"), &text, &missing)) return false;
    bool ok = false;
    *id = text.toLongLong(&ok);
    return ok && *id > 0;
}

int NoSuchCustomer(qint64 id) { return Fail(QStringLiteral("找不到客户: id=%1").arg(id)); }

// Case and spaces around each entry are ignored, and empty entries from doubled commas are
// skipped. Any other entry, such as bmp without its dot, fails at once and leaves *list untouched;
// a type given twice just sets its box again.
bool ParseTypes(const QString& text, QString* list) {
    bool jpg = false, jpeg = false, bmp = false;
    for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString type = raw.trimmed().toLower();
        if (type == QLatin1String(".jpg"))
            jpg = true;
        else if (type == QLatin1String(".jpeg"))
            jpeg = true;
        else if (type == QLatin1String(".bmp"))
            bmp = true;
        else
            return false;
    }
    *list = customers::AcceptedTypesList(jpg, jpeg, bmp);
    return true;
}

customers::ImportOptions OptionsFromSettings(const QString& types, bool subfolders) {
    // New thumbnails follow the widescreen setting, as when staff import in the program.
    return customers::ImportOptionsFromSettings(types, subfolders);
}

namespace {

// The top-level entries of the source tree's resources/, as the build found them.
QStringList ResourceEntries() {
    // The build passes the entries as one '/'-separated string.
    return QString::fromUtf8(VERIMOND_RESOURCE_ENTRIES).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Every entry must exist. An empty list never matches, so with no entries known ResourcesFolder
// always fails.
bool HoldsResources(const QDir& folder) {
    const QStringList entries = ResourceEntries();
    for (const QString& entry : entries)
        if (!folder.exists(entry)) return false;
    return !entries.isEmpty();
}

}  // namespace

// The tool's own folder is tried before the path relative to it, and the first that holds every
// entry wins; the error names both places.
QString ResourcesFolder(QString* error) {
    const QDir tool(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        tool.absolutePath(),
        QDir::cleanPath(tool.absoluteFilePath(QStringLiteral(VERIMOND_RESOURCES_FROM_BIN)))};
    for (const QString& candidate : candidates)
        if (HoldsResources(QDir(candidate))) return candidate;
    *error = QStringLiteral("找不到程序的图片和页面(%1),已查找: %2")
                 .arg(ResourceEntries().join(QStringLiteral(", ")),
                      candidates.join(QStringLiteral(", ")));
    return QString();
}

// Newest first, so files go before the folders made to hold them. A real folder is removed with
// everything in it; a symlink, even one to a folder, is removed as a link only.
MadePaths::~MadePaths() {
    for (auto it = made_.crbegin(); it != made_.crend(); ++it) {
        const QFileInfo info(*it);
        if (info.isDir() && !info.isSymLink())
            QDir(*it).removeRecursively();
        else
            QFile::remove(*it);
    }
}

bool MadePaths::MakeFolder(const QString& folder, QString* error) {
    // The topmost folder that is missing is the one to take back.
    QString top;
    // Walks upward while the path is missing; a dangling symlink counts as present, so it is never
    // taken. Example: for /a/b/c with only /a existing, top ends as /a/b, and the destructor
    // removes /a/b together with c. isRoot stops the walk at the filesystem root.
    for (QFileInfo at(QDir(folder).absolutePath()); !at.exists() && !at.isSymLink();
         at = QFileInfo(at.absolutePath())) {
        top = at.absoluteFilePath();
        if (at.isRoot()) break;
    }
    // The isDir check also rejects a path that exists but is not a folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        *error = QStringLiteral("无法创建文件夹: %1").arg(folder);
        return false;
    }
    // Nothing is recorded when the folder already existed, so an existing folder is never removed.
    if (!top.isEmpty()) Add(top);
    return true;
}

bool MadePaths::CopyResources(const QString& folder, QString* error) {
    // With no resources folder found, this fails with ResourcesFolder's error.
    const QString from = ResourcesFolder(error);
    if (from.isEmpty()) return false;
    const QDir source(from);
    const QDir target(folder);
    // Only what this lambda creates is recorded, so the destructor never deletes files that were
    // already there.
    const auto copy = [&](const QString& relative) {
        const QString to = target.filePath(relative);
        if (QFileInfo(source.filePath(relative)).isDir()) {
            // An existing folder is reused and not recorded.
            if (QFileInfo::exists(to)) return true;
            if (!QDir().mkdir(to)) {
                *error = QStringLiteral("无法创建文件夹: %1").arg(to);
                return false;
            }
            Add(to);
            return true;
        }
        // An existing file, or a dangling symlink at that name, is left alone and not overwritten.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return true;
        QFile in(source.filePath(relative));
        // QSaveFile writes to a temporary file and renames it on commit, so a failed copy never
        // leaves a partial file at to.
        QSaveFile out(to);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取文件: %1").arg(in.fileName());
            return false;
        }
        if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit()) {
            *error = QStringLiteral("无法写入文件: %1").arg(to);
            return false;
        }
        Add(to);
        return true;
    };
    for (const QString& entry : ResourceEntries()) {
        if (!copy(entry)) return false;
        // A top-level file has nothing under it to walk.
        if (!QFileInfo(source.filePath(entry)).isDir()) continue;
        // Folders before their files: the iterator lists a folder before what it holds.
        QDirIterator it(source.filePath(entry), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (!copy(source.relativeFilePath(it.next()))) return false;
    }
    return true;
}

}  // namespace admin
