// Server commands: which database a folder uses, a runtime folder for one more station of
// a server, and moving a studio's embedded database onto the database server.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "data/connection.h"
#include "data/file_names.h"
#include "data/schema.h"
#include "data/server_copy.h"
#include "tools/admin/admin_commands.h"
#include "tools/admin/admin_support.h"

namespace admin {

// Reads the folder's setting as the program does, without opening the database, so that
// scripts (the launcher among them) never decide by reading verimond.ini themselves.
int RunDatabase(QStringList args) {
    if (args.size() > 1) return Usage();
    const data::DatabaseTarget target = DatabaseIn(args.value(0));
    if (!target.problem.isEmpty()) return Fail(target.problem);
    if (target.engine == data::Engine::Server)
        Out() << "engine=postgresql\nserver=" << target.server.user << '@' << target.server.host
              << ':' << target.server.port << '/' << target.server.name << Qt::endl;
    else
        Out() << "engine=sqlite\nfile=" << target.file << Qt::endl;
    return 0;
}

namespace {

// Why a new station cannot use the server database of target (read from the catalogue only,
// nothing written); empty when it can: a database of this program's.
QString ServerRefusal(const data::DatabaseTarget& target) {
    QString error;
    bool connected = false;
    const data::ServerState state = InspectServerOf(target, &connected, &error);
    const QString server = data::DescribeTarget(target);
    if (!connected)
        return QStringLiteral("无法连接%1 (%2)\n设置文件: %3")
            .arg(server, error, QDir::toNativeSeparators(target.settingFile));
    switch (state) {
        case data::ServerState::Ours:
            return QString();
        case data::ServerState::Empty:
            return data::OpenFailureReason(data::OpenResult::Empty, target);
        case data::ServerState::NotOurs:
            return data::OpenFailureReason(data::OpenResult::NotOurs, target);
        case data::ServerState::Newer:
            return data::OpenFailureReason(data::OpenResult::Newer, target);
        case data::ServerState::Unreadable:
            break;
    }
    return QStringLiteral("无法读取%1的数据表 (%2)").arg(server, error);
}

// The setting file for folder: copied from source (it holds the server's password: for the
// owner alone, or the folder's group where the folder is shared through one), arriving whole
// and never over a file that is there.
bool WriteSetting(const QString& source, const QString& folder, MadePaths& made, QString* error) {
    const QString to = QDir(folder).filePath(QString::fromLatin1(data::kSettingFileName));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取文件: %1").arg(source);
        return false;
    }
    const QByteArray text = in.readAll();
    QTemporaryFile out(to + QStringLiteral(".XXXXXX"));  // made for the owner alone
    if (!out.open() || out.write(text) != text.size() || !out.flush() ||
        !data::FitDataFileMode(out.handle(), data::DataFileModesFor(folder))) {
        *error = QStringLiteral("无法写入文件: %1").arg(to);
        return false;
    }
    out.close();
    if (!QFile::rename(out.fileName(), to)) {
        *error = QFileInfo::exists(to) ? QStringLiteral("文件已存在,不会覆盖: %1").arg(to)
                                       : QStringLiteral("无法写入文件: %1").arg(to);
        return false;
    }
    out.setAutoRemove(false);
    made.Add(to);
    return true;
}

}  // namespace

// One more station of a studio on a server: a complete runtime folder (the pictures, the
// pages and the verimond.ini) for a server database that is already in use. The server is
// only read, to be sure it holds this program's database.
int RunStation(QStringList args) {
    QString setting;
    bool missingValue = false;
    const bool settingGiven =
        TakeOption(args, QStringLiteral("--setting"), &setting, &missingValue);
    if (missingValue || args.size() > 1 ||
        (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))))
        return Usage();
    const QString folder = QDir(args.value(0, QDir::currentPath())).absolutePath();
    const QString present = QDir(folder).filePath(QString::fromLatin1(data::kSettingFileName));
    const bool hasSetting = QFileInfo::exists(present) || QFileInfo(present).isSymLink();
    if (hasSetting && settingGiven)
        return Fail(QStringLiteral("文件已存在,不会覆盖: %1").arg(present));
    // Without one of its own, the folder takes the setting of the station it is made from.
    const QString source =
        hasSetting
            ? present
            : QFileInfo(settingGiven
                            ? setting
                            : QDir::current().filePath(QString::fromLatin1(data::kSettingFileName)))
                  .absoluteFilePath();
    if (!hasSetting && QFileInfo(source).fileName() != QLatin1String(data::kSettingFileName))
        return Fail(QStringLiteral("设置文件的名称应为 %1: %2")
                        .arg(QLatin1String(data::kSettingFileName), source));
    if (!hasSetting && !QFileInfo(source).isFile())
        return Fail(QStringLiteral("找不到设置文件: %1").arg(source));
    // Read as the program reads it, where it lies.
    const data::DatabaseTarget target = DatabaseIn(QFileInfo(source).absolutePath());
    if (!target.problem.isEmpty()) return Fail(target.problem);
    if (target.engine != data::Engine::Server)
        return Fail(
            QStringLiteral("%1 中没有设置数据库服务器 ([database] engine=postgresql)").arg(source));
    const QString refused = ServerRefusal(target);
    if (!refused.isEmpty()) return Fail(refused);

    MadePaths made;
    QString error;
    if (!made.MakeFolder(folder, &error) || !made.CopyResources(folder, &error) ||
        (!hasSetting && !WriteSetting(source, folder, made, &error)))
        return Fail(error);
    made.Keep();
    Out() << "运行文件夹: " << QDir::toNativeSeparators(folder) << Qt::endl
          << data::DescribeTarget(target) << Qt::endl;
    return 0;
}

int RunCopyToServer(QStringList args) {
    if (args.size() > 1) return Usage();
    const data::DatabaseTarget target = DatabaseIn(QString());
    if (!target.problem.isEmpty()) return Fail(target.problem);
    if (target.engine != data::Engine::Server)
        return Fail(QStringLiteral("当前文件夹的 %1 中没有设置数据库服务器 ([database] "
                                   "engine=postgresql)")
                        .arg(QLatin1String(data::kSettingFileName)));
    const QString file = QFileInfo(args.value(0, target.file)).absoluteFilePath();
    Out() << "从 " << file << " 复制到 " << data::DescribeTarget(target) << Qt::endl;

    QString shownTable;
    const data::CopyResult result = data::CopyFileToServer(
        file, target.server, [&shownTable](const QString& table, qint64 done, qint64 total) {
            // One line per table, and a line per 10,000 rows of the big ones.
            if (table != shownTable || done == total || done % 10000 == 0)
                Out() << "  " << table << ": " << done << "/" << total << Qt::endl;
            shownTable = table;
        });
    if (!result.ok)
        return Fail(QStringLiteral("复制没有完成,服务器上的数据库没有改动: %1").arg(result.error));

    // Counted again through a connection of the program's own kind, after the commit.
    if (!OpenOrReport(target)) return 1;
    bool same = true;
    for (const data::CopiedTable& table : result.tables) {
        const data::Rows rows =
            data::QueryRows(QStringLiteral("select count(*) from ") + table.table);
        const qint64 now = rows.empty() ? -1 : rows.front().value(0).toLongLong();
        Out() << table.table << ": 文件 " << table.source << " 行, 服务器 " << now << " 行"
              << Qt::endl;
        same = same && now == table.source;
    }
    data::CloseConnection();
    Out() << "缩略图: " << result.thumbnailBytes << " 字节" << Qt::endl;
    if (!same) return Fail(QStringLiteral("复制后服务器上的行数与文件不一致"));
    Out() << "复制完成。各台电脑的 verimond.ini 指向这个服务器后即可使用;"
             "原来的 function.dll 没有改动。"
          << Qt::endl;
    return 0;
}

}  // namespace admin
