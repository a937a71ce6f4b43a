// Customer commands: the staff's desk for scripts. Each runs the same operation as the
// customer window and prints what it did.

#include <QFileInfo>

#include "customers/customer_list.h"
#include "customers/customer_records.h"
#include "tools/admin/admin_commands.h"
#include "tools/admin/admin_support.h"

namespace admin {
namespace {

// Unreadable names go to stderr after the result line, so stdout keeps only the id= line a script
// reads; nothing is printed when the text is empty.
void ReportUnreadable(const std::vector<customers::UnreadableName>& unreadable) {
    const QString text = customers::UnreadableNamesText(unreadable);
    if (!text.isEmpty()) Err() << text << Qt::endl;
}

// The types of "--types" (".jpg,.jpeg" when absent) as the type boxes would list them;
// false after reporting a bad value.
bool TakeTypes(QStringList& args, QString* list, bool* badUsage) {
    // This value is kept when --types is absent, since TakeOption leaves it untouched. A trailing
    // --types with no value also keeps it but sets *badUsage, which the caller later turns into
    // Usage.
    QString types = QStringLiteral(".jpg,.jpeg");
    TakeOption(args, QStringLiteral("--types"), &types, badUsage);
    // Example: ".JPG, .bmp" passes, while "png" fails here with exit 1.
    if (!ParseTypes(types, list)) {
        Fail(QStringLiteral("不支持的文件类型: %1 (可用 .jpg,.jpeg,.bmp)").arg(types));
        return false;
    }
    // "--types ''" (an unset variable) would make a customer without samples.
    if (!customers::TypesProblem(*list).isEmpty()) {
        Fail(customers::TypesProblem(*list) + QStringLiteral(" (--types 可用 .jpg,.jpeg,.bmp)"));
        return false;
    }
    return true;
}

}  // namespace

// Opens its own connection and closes it after printing; a failed open returns 1 after
// OpenOrReport has printed why.
int ImportNewCustomer(const data::DatabaseTarget& database, const customers::NewCustomer& customer,
                      const QString& types, bool subfolders) {
    if (!OpenOrReport(database)) return 1;
    const customers::ImportOptions options = OptionsFromSettings(types, subfolders);
    const customers::CreatedCustomer created = customers::CreateCustomer(customer, options);
    Out() << "id=" << created.id << " samples=" << created.samples << Qt::endl;
    ReportUnreadable(created.unreadable);
    data::CloseConnection();
    return 0;
}

int RunImport(QStringList args) {
    QString name, folder, list;
    bool missing = false;
    // Every option is taken before the leftover check, so an unknown word or stray value still in
    // args becomes bad usage (exit 2).
    const bool hasName = TakeOption(args, QStringLiteral("--name"), &name, &missing);
    TakeOption(args, QStringLiteral("--folder"), &folder, &missing);
    // When an earlier option lacked its value, a bad --types still ends as a usage error rather
    // than exit 1.
    if (!TakeTypes(args, &list, &missing)) return missing ? Usage() : 1;
    const bool subfolders = TakeFlag(args, QStringLiteral("--subfolders"));
    if (missing || !args.isEmpty()) return Usage();
    if (!hasName) return Fail(QStringLiteral("请用 --name 给出客户名称"));
    if (folder.isEmpty()) return Fail(QStringLiteral("请用 --folder 给出样片文件夹"));
    // The name and folder are checked before any database is opened.
    const QString problem = customers::NewCustomerProblem({name, folder, QString()});
    if (!problem.isEmpty()) return Fail(problem);

    const data::DatabaseTarget database = DatabaseIn(QString());
    if (!OpenOrReport(database)) return 1;
    // A script run twice must not make every customer twice.
    const bool duplicate = customers::CustomerNameExists(name);
    // Closed here because ImportNewCustomer opens the database again.
    data::CloseConnection();
    if (duplicate) return Fail(QStringLiteral("已有名为%1的客户,没有再增加").arg(name));
    // The folder is stored as an absolute path, so the record does not depend on the directory the
    // tool ran in.
    return ImportNewCustomer(database, {name, QFileInfo(folder).absoluteFilePath(), QString()},
                             list, subfolders);
}

int RunList(QStringList args) {
    // Without --status every customer is listed; only the three status values are accepted.
    QString name, status = customers::kStatusAll;
    bool missing = false;
    TakeOption(args, QStringLiteral("--name"), &name, &missing);
    TakeOption(args, QStringLiteral("--status"), &status, &missing);
    if (missing || !args.isEmpty()) return Usage();
    if (status != customers::kStatusAll && status != customers::kStatusOpen &&
        status != customers::kStatusClosed)
        return Fail(QStringLiteral("状态只能是 全部、正常 或 关闭: %1").arg(status));
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    // One tab-separated line per customer (id, name, add date, status); Out is flushed after the
    // loop because '\n' does not flush it.
    for (const customers::CustomerRow& row : customers::ListCustomers(name, status))
        Out() << row.id << '\t' << row.name << '\t' << row.addDate << '\t' << row.status << '\n';
    Out().flush();
    data::CloseConnection();
    return 0;
}

int RunStatus(QStringList args) {
    qint64 id = 0;
    if (!TakeId(args, &id) || !args.isEmpty()) return Usage();
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    // An empty result is read as no customer with that id; otherwise it is the status after
    // toggling.
    const QString status = customers::ToggleCustomerStatus(id);
    if (status.isEmpty()) return NoSuchCustomer(id);
    Out() << "id=" << id << " status=" << status << Qt::endl;
    data::CloseConnection();
    return 0;
}

int RunDelete(QStringList args) {
    qint64 id = 0;
    if (!TakeId(args, &id) || !args.isEmpty()) return Usage();
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    // Checked first, so an unknown id fails with exit 1 before anything is deleted.
    if (!customers::LoadCustomer(id)) return NoSuchCustomer(id);
    const customers::DeletedCustomer deleted = customers::DeleteCustomer(id);
    Out() << "id=" << id << " deleted samples=" << deleted.samples << " albums=" << deleted.albums
          << " picks=" << deleted.picks << Qt::endl;
    data::CloseConnection();
    return 0;
}

int RunShuffle(QStringList args) {
    qint64 id = 0;
    if (!TakeId(args, &id) || !args.isEmpty()) return Usage();
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    if (!customers::LoadCustomer(id)) return NoSuchCustomer(id);
    const int shuffled = customers::ShuffleSamples(id);
    // Zero counts as failure (exit 1), so a script can tell a customer without samples from one
    // whose order changed.
    if (shuffled == 0) return Fail(QStringLiteral("客户没有样片,顺序未变: id=%1").arg(id));
    Out() << "id=" << id << " shuffled=" << shuffled << Qt::endl;
    data::CloseConnection();
    return 0;
}

int RunReimport(QStringList args) {
    qint64 id = 0;
    QString list;
    bool missing = false;
    // The id is taken first: without a valid one the command is bad usage whatever follows.
    if (!TakeId(args, &id)) return Usage();
    if (!TakeTypes(args, &list, &missing)) return missing ? Usage() : 1;
    const bool subfolders = TakeFlag(args, QStringLiteral("--subfolders"));
    if (missing || !args.isEmpty()) return Usage();
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    const std::optional<customers::CustomerRecord> record = customers::LoadCustomer(id);
    if (!record) return NoSuchCustomer(id);
    // The customer's stored photo folder is reused, and any problem with it stops the command
    // before reimporting.
    const QString problem = customers::FolderProblem(record->photoPath);
    if (!problem.isEmpty()) return Fail(problem);
    const std::optional<customers::ImportResult> result =
        customers::ReimportCustomer(id, record->photoPath, OptionsFromSettings(list, subfolders));
    // An empty result is also reported as no such customer.
    if (!result) return NoSuchCustomer(id);
    Out() << "id=" << id << " added=" << result->added << " remade=" << result->remade << Qt::endl;
    ReportUnreadable(result->unreadable);
    data::CloseConnection();
    return 0;
}

}  // namespace admin
