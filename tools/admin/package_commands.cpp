// Package commands: a customer's sale (the albums' included photos, the extras and their
// amount) and the packages of a customer's albums or of the default albums.

#include "customers/album_packages.h"
#include "customers/customer_records.h"
#include "tools/admin/admin_commands.h"
#include "tools/admin/admin_support.h"

namespace admin {
namespace {

using customers::AlbumPackage;

// "NAME<TAB>included<TAB>price", a blank field for what is not set.
QString PackageLine(const QString& album, const AlbumPackage& package) {
    return album + QLatin1Char('\t') + customers::IncludedText(package.included) +
           QLatin1Char('\t') + customers::PriceText(package.priceFen);
}

}  // namespace

int RunSummary(QStringList args) {
    qint64 id = 0;
    if (!TakeId(args, &id) || !args.isEmpty()) return Usage();
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    if (!customers::LoadCustomer(id)) return NoSuchCustomer(id);
    const customers::SaleSummary summary = customers::LoadSaleSummary(id);
    for (const QStringList& fields : customers::SummaryFields(summary))
        Out() << fields.join(QLatin1Char('\t')) << '\n';
    Out().flush();
    data::CloseConnection();
    return 0;
}

int RunPackage(QStringList args) {
    qint64 id = 0;
    const bool forDefaults = TakeFlag(args, QStringLiteral("--default"));
    const bool forCustomer = TakeId(args, &id);
    QString album, includedText, priceText;
    bool missing = false;
    const bool named = TakeOption(args, QStringLiteral("--album"), &album, &missing);
    const bool setIncluded =
        TakeOption(args, QStringLiteral("--included"), &includedText, &missing);
    const bool setPrice = TakeOption(args, QStringLiteral("--price"), &priceText, &missing);
    if (missing || !args.isEmpty() || forDefaults == forCustomer) return Usage();
    if ((setIncluded || setPrice) && !named) return Usage();

    // Checked before the database is opened: a refused value stores nothing.
    std::optional<int> included;
    std::optional<qint64> price;
    for (const QString& refusal :
         {setIncluded ? customers::ParseIncluded(includedText, &included) : QString(),
          setPrice ? customers::ParsePrice(priceText, &price) : QString()})
        if (!refusal.isEmpty()) return Fail(refusal);

    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    if (forCustomer && !customers::LoadCustomer(id)) return NoSuchCustomer(id);
    if (!named) {
        const std::vector<customers::NamedPackage> packages =
            forCustomer ? customers::LoadCustomerPackages(id) : customers::LoadDefaultPackages();
        for (const customers::NamedPackage& p : packages)
            Out() << PackageLine(p.album, p.package) << '\n';
        Out().flush();
        data::CloseConnection();
        return 0;
    }
    // Only the fields given are written, by one statement on what is stored then: another
    // station's change of the other field meanwhile stays.
    customers::PackageChange change;
    change.setIncluded = setIncluded;
    change.included = included;
    change.setPrice = setPrice;
    change.priceFen = price;
    const std::optional<AlbumPackage> package =
        forCustomer ? customers::ChangeCustomerPackage(id, album, change)
                    : customers::ChangeDefaultPackage(album, change);
    if (!package) return Fail(QStringLiteral("找不到相册: %1").arg(album));
    Out() << PackageLine(album, *package) << Qt::endl;
    data::CloseConnection();
    return 0;
}

}  // namespace admin
