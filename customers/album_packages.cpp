/*
 * Reads, parses, stores and summarises the per-album packages of the default albums (xclib) and of
 * each customer's albums (customerxc). Staff text goes through ParseIncluded and ParsePrice,
 * joined by ParsePackage, into an AlbumPackage, and comes back out through IncludedText, PriceText
 * and YuanText. Stores and changes build their SQL from the helpers in the anonymous namespace;
 * the changing calls run inside a data::Transaction and, for a customer, call LockCustomer inside
 * it first. SummarizeSale joins a customer's packages with the pick counts by album name into
 * extras and amounts, which SummaryFields turns into rows of text.
 */
#include "customers/album_packages.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"

namespace customers {
namespace {

// Typed on a Chinese keyboard, digits and the point may come full-width: read them as the
// plain ones.
QString Normalised(const QString& text) {
    // NFKC folds full-width digits, the full-width point and the full-width yen sign into their
    // plain forms; for example "１５．５" becomes "15.5".
    return text.normalized(QString::NormalizationForm_KC).trimmed();
}

std::optional<qint64> NumberOf(const QSqlRecord& row, const QString& column) {
    const QVariant value = row.value(column);
    // A null column means the field is not set (no package, no price), which is kept apart from a
    // stored 0.
    if (value.isNull()) return std::nullopt;
    return value.toLongLong();
}

AlbumPackage PackageOf(const QSqlRecord& row) {
    AlbumPackage package;
    // The column is read as qint64 and narrowed to int; the parsers keep stored counts within
    // kMaxIncluded.
    if (const auto included = NumberOf(row, QStringLiteral("tczs")))
        package.included = int(*included);
    package.priceFen = NumberOf(row, QStringLiteral("jxdj"));
    return package;
}

QString NumberOrNull(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString PackageAssignments(const AlbumPackage& package) {
    // The count is widened so that one NumberOrNull serves both columns; a missing value is
    // written as SQL null, which clears the column.
    return QStringLiteral("tczs=") +
           NumberOrNull(package.included ? std::optional<qint64>(*package.included)
                                         : std::nullopt) +
           QStringLiteral(", jxdj=") + NumberOrNull(package.priceFen);
}

std::vector<NamedPackage> LoadPackages(const QString& sql) {
    std::vector<NamedPackage> packages;
    for (const QSqlRecord& row : data::QueryRows(sql))
        packages.push_back({data::TextOf(row, QStringLiteral("xcmc")), PackageOf(row)});
    return packages;
}

bool StorePackage(const QString& table, const QString& condition, const QString& album,
                  const AlbumPackage& package) {
    // Both columns are always written. The condition is either empty or ends in " and ", so it can
    // stand right before "xcmc=". True when at least one row matched, so an album name stored
    // twice has every copy updated.
    return data::ExecuteCount(QStringLiteral("update ") + table + QStringLiteral(" set ") +
                              PackageAssignments(package) + QStringLiteral(" where ") + condition +
                              QStringLiteral("xcmc=") + data::SqlText(album)) > 0;
}

QString CustomerCondition(qint64 customerId) {
    // The trailing " and " is required: every caller appends "xcmc=..." straight after it.
    return QStringLiteral("customerid=") + QString::number(customerId) + QStringLiteral(" and ");
}

std::optional<qint64> Widened(const std::optional<int>& value) {
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

// Sets only the changed fields, from what the statement finds stored; false when no album
// of that name is there. Nothing to set is a change of nothing, of an album that is there.
bool WriteChange(const QString& table, const QString& condition, const QString& album,
                 const PackageChange& change) {
    const QString where =
        QStringLiteral(" where ") + condition + QStringLiteral("xcmc=") + data::SqlText(album);
    // With nothing to assign, an update would be an invalid statement, so a count tells whether
    // the album exists.
    if (change.empty())
        return data::FirstNumber(QStringLiteral("select count(*) from ") + table + where) > 0;
    QStringList assignments;
    if (change.setIncluded)
        assignments << QStringLiteral("tczs=") + NumberOrNull(Widened(change.included));
    if (change.setPrice) assignments << QStringLiteral("jxdj=") + NumberOrNull(change.priceFen);
    return data::ExecuteCount(QStringLiteral("update ") + table + QStringLiteral(" set ") +
                              assignments.join(QStringLiteral(", ")) + where) > 0;
}

// The change inside a transaction of its own, and the package read back inside it.
std::optional<AlbumPackage> ChangeAndRead(const QString& table, const QString& condition,
                                          const QString& album, const PackageChange& change,
                                          const std::function<void()>& lock) {
    data::Transaction transaction;
    // The lock is taken after the transaction opens, so it is held inside it, and the read-back
    // sees this transaction's own write.
    if (lock) lock();
    // A missing album returns before commit() is reached.
    if (!WriteChange(table, condition, album, change)) return std::nullopt;
    const std::vector<NamedPackage> read =
        LoadPackages(QStringLiteral("select xcmc, tczs, jxdj from ") + table +
                     QStringLiteral(" where ") + condition + QStringLiteral("xcmc=") +
                     data::SqlText(album) + QStringLiteral(" order by id"));
    transaction.commit();
    // With a name stored twice, the row with the lowest id is the one returned.
    if (read.empty()) return std::nullopt;
    return read.front().package;
}

}  // namespace

QString ParseIncluded(const QString& text, std::optional<int>* value) {
    const QString typed = Normalised(text);
    if (typed.isEmpty()) {
        *value = std::nullopt;
        return QString();
    }
    static const QRegularExpression kWhole(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression kNegative(QStringLiteral("^-[0-9.]+$"));
    // The negative pattern is checked first, so "-3" and "-1.5" get the negative refusal rather
    // than the integer one; "1.5" fails the whole-number pattern.
    if (kNegative.match(typed).hasMatch()) return QStringLiteral("套餐张数不能是负数");
    if (!kWhole.match(typed).hasMatch()) return QStringLiteral("套餐张数必须是整数");
    // Leading zeros aside, more than five digits is above the limit in any case.
    QString digits = typed;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    // Leading zeros are stripped down to one digit ("00042" to "42", "000" to "0"). The length
    // test comes before toInt, so a long string that would overflow toInt is refused without being
    // converted.
    if (digits.size() > 5 || digits.toInt() > kMaxIncluded)
        return QStringLiteral("套餐张数不能超过%1张").arg(kMaxIncluded);
    *value = digits.toInt();
    return QString();
}

QString ParsePrice(const QString& text, std::optional<qint64>* value) {
    QString typed = Normalised(text);
    // "¥15" and "15元" are read as 15 yuan.
    if (typed.startsWith(QChar(0x00A5))) typed = typed.mid(1).trimmed();
    if (typed.endsWith(QChar(0x5143))) typed.chop(1);
    typed = typed.trimmed();
    // Blank means "none" only when the text itself was blank. A lone "¥" or "元" leaves typed
    // empty, falls through to the pattern and is refused.
    if (typed.isEmpty() && Normalised(text).isEmpty()) {
        *value = std::nullopt;
        return QString();
    }
    // The pattern accepts "15", "15.", ".5" and "-15"; "." and "-" match with both number groups
    // empty and are refused below.
    static const QRegularExpression kNumber(QStringLiteral("^(-?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch match = kNumber.match(typed);
    const QString whole = match.captured(2);
    const QString decimals = match.captured(3);
    if (!match.hasMatch() || (whole.isEmpty() && decimals.isEmpty()))
        return QStringLiteral("加选单价必须是数字(单位:元),例如 15 或 15.50");
    if (!match.captured(1).isEmpty()) return QStringLiteral("加选单价不能是负数");
    // More than two decimals is refused, not rounded.
    if (decimals.size() > 2) return QStringLiteral("加选单价最多两位小数(精确到分)");
    QString yuan = whole;
    while (yuan.size() > 1 && yuan.startsWith(QLatin1Char('0'))) yuan.remove(0, 1);
    const QString refusal =
        QStringLiteral("加选单价不能超过%1元").arg(YuanText(kMaxPriceFen).chopped(3));
    // Nine digits of yuan times 100 still fits in qint64, and longer input is refused before
    // toLongLong.
    if (yuan.size() > 9) return refusal;
    const qint64 fen =
        yuan.toLongLong() * 100 + decimals.leftJustified(2, QLatin1Char('0')).toInt();
    if (fen > kMaxPriceFen) return refusal;
    *value = fen;
    return QString();
}

QString ParsePackage(const QString& album, const QString& includedText, const QString& priceText,
                     AlbumPackage* package, bool* priceRefused) {
    AlbumPackage read;
    // The price is parsed only once the count is taken, so at most one refusal comes back;
    // *package is left untouched on any refusal.
    QString refusal = ParseIncluded(includedText, &read.included);
    const bool countTaken = refusal.isEmpty();
    if (countTaken) refusal = ParsePrice(priceText, &read.priceFen);
    // This is true only when the count passed and the price then failed.
    if (priceRefused) *priceRefused = countTaken && !refusal.isEmpty();
    if (!refusal.isEmpty()) return QStringLiteral("相册“%1”: %2").arg(album, refusal);
    *package = read;
    return QString();
}

QString IncludedText(const std::optional<int>& included) {
    return included ? QString::number(*included) : QString();
}

QString PriceText(const std::optional<qint64>& priceFen) {
    return priceFen ? YuanText(*priceFen) : QString();
}

QString YuanText(qint64 fen) {
    const QString sign = fen < 0 ? QStringLiteral("-") : QString();
    const qint64 size = fen < 0 ? -fen : fen;
    // Only the magnitude is split into yuan and fen, with the sign in front: 1550 gives "15.50",
    // -5 gives "-0.05".
    return sign + QString::number(size / 100) + QLatin1Char('.') +
           QString::number(size % 100).rightJustified(2, QLatin1Char('0'));
}

std::vector<NamedPackage> LoadDefaultPackages() {
    return LoadPackages(QStringLiteral("select xcmc, tczs, jxdj from xclib order by id"));
}

std::vector<NamedPackage> LoadCustomerPackages(qint64 customerId) {
    return LoadPackages(
        QStringLiteral("select xcmc, tczs, jxdj from customerxc where customerid=") +
        QString::number(customerId) + QStringLiteral(" order by id"));
}

bool StoreDefaultPackage(const QString& album, const AlbumPackage& package) {
    return StorePackage(QStringLiteral("xclib"), QString(), album, package);
}

bool StoreCustomerPackage(qint64 customerId, const QString& album, const AlbumPackage& package) {
    return StorePackage(QStringLiteral("customerxc"), CustomerCondition(customerId), album,
                        package);
}

PackageChange ChangeBetween(const AlbumPackage& before, const AlbumPackage& after) {
    PackageChange change;
    // Optional comparison: nullopt against a value counts as a change, and two nullopts as none.
    change.setIncluded = after.included != before.included;
    change.included = after.included;
    change.setPrice = after.priceFen != before.priceFen;
    change.priceFen = after.priceFen;
    return change;
}

std::optional<AlbumPackage> ChangeDefaultPackage(const QString& album,
                                                 const PackageChange& change) {
    return ChangeAndRead(QStringLiteral("xclib"), QString(), album, change, {});
}

std::optional<AlbumPackage> ChangeCustomerPackage(qint64 customerId, const QString& album,
                                                  const PackageChange& change) {
    return ChangeAndRead(QStringLiteral("customerxc"), CustomerCondition(customerId), album, change,
                         [customerId] { LockCustomer(customerId); });
}

QStringList StoreCustomerPackages(qint64 customerId, const std::vector<NamedChange>& changes) {
    data::Transaction transaction;
    LockCustomer(customerId);
    QStringList missing;
    // A missing album does not stop the loop: the other changes are still written and committed,
    // and only the missing names are returned.
    for (const NamedChange& named : changes)
        if (!WriteChange(QStringLiteral("customerxc"), CustomerCondition(customerId), named.album,
                         named.change))
            missing << named.album;
    transaction.commit();
    return missing;
}

int AlbumSale::extra() const {
    // Clamped at 0: with 30 included, 32 picks give 2 extras and 25 picks give 0.
    return package.included ? std::max(0, picked - *package.included) : 0;
}

qint64 AlbumSale::amountFen() const {
    // The multiplication is done in qint64: 2 extras at 1550 fen give 3100 fen.
    return package.priceFen ? qint64(extra()) * *package.priceFen : 0;
}

bool SaleSummary::hasPackage() const {
    return std::any_of(albums.begin(), albums.end(),
                       [](const AlbumSale& sale) { return sale.package.included.has_value(); });
}

const AlbumSale* SaleSummary::Find(const QString& album) const {
    for (const AlbumSale& sale : albums)
        if (sale.album == album) return &sale;
    return nullptr;
}

SaleSummary SummarizeSale(const std::vector<NamedPackage>& albums,
                          std::map<QString, int> picksByAlbum) {
    SaleSummary summary;
    for (const NamedPackage& named : albums) {
        // A name twice (an older file's albums) is one album on screen: counted once.
        if (summary.Find(named.album)) continue;
        const auto found = picksByAlbum.find(named.album);
        summary.albums.push_back(
            {named.album, named.package, found == picksByAlbum.end() ? 0 : found->second});
        if (found != picksByAlbum.end()) picksByAlbum.erase(found);
    }
    // What remains are pick counts with no album row; they are appended in the map's key order
    // with an empty package, so they add no extras.
    for (const auto& [album, count] : picksByAlbum) summary.albums.push_back({album, {}, count});
    // The totals are summed from each album's own values, so an album without a count adds its
    // picks but no extras or money.
    for (const AlbumSale& sale : summary.albums) {
        summary.picked += sale.picked;
        summary.extra += sale.extra();
        summary.amountFen += sale.amountFen();
    }
    return summary;
}

std::map<QString, int> LoadPicksByAlbum(qint64 customerId) {
    std::map<QString, int> picks;
    for (const QSqlRecord& row : data::QueryRows(
             QStringLiteral("select xcmc, count(photoid) as shumu from xcphoto where customerid=") +
             QString::number(customerId) + QStringLiteral(" group by xcmc")))
        picks[data::TextOf(row, QStringLiteral("xcmc"))] =
            row.value(QStringLiteral("shumu")).toInt();
    return picks;
}

SaleSummary LoadSaleSummary(qint64 customerId) {
    return SummarizeSale(LoadCustomerPackages(customerId), LoadPicksByAlbum(customerId));
}

QStringList SummaryHeadings() {
    return {QStringLiteral("相册"),         QStringLiteral("套餐张数"),
            QStringLiteral("已选张数"),     QStringLiteral("加选张数"),
            QStringLiteral("加选单价(元)"), QStringLiteral("加选金额(元)")};
}

std::optional<int> IncludedTotal(const SaleSummary& summary) {
    std::optional<int> total;
    for (const AlbumSale& sale : summary.albums)
        if (sale.package.included) total = total.value_or(0) + *sale.package.included;
    return total;
}

std::vector<QStringList> SummaryFields(const SaleSummary& summary) {
    std::vector<QStringList> rows;
    for (const AlbumSale& sale : summary.albums) {
        const bool counted = sale.package.included.has_value();
        // The price alone is shown even without a count, but the amount only when there is both a
        // count and a price.
        const bool priced = counted && sale.package.priceFen.has_value();
        rows.push_back(
            {sale.album, IncludedText(sale.package.included), QString::number(sale.picked),
             counted ? QString::number(sale.extra()) : QString(), PriceText(sale.package.priceFen),
             priced ? YuanText(sale.amountFen()) : QString()});
    }
    // The total row always shows picked, extra and amount, even when they are 0, and leaves the
    // price blank.
    rows.push_back({QStringLiteral("合计"), IncludedText(IncludedTotal(summary)),
                    QString::number(summary.picked), QString::number(summary.extra), QString(),
                    YuanText(summary.amountFen)});
    return rows;
}

QString CountText(const AlbumSale& sale) {
    // For example, 32 picks against 30 included gives "32/30".
    return sale.package.included ? QString::number(sale.picked) + QLatin1Char('/') +
                                       QString::number(*sale.package.included)
                                 : QString();
}

QString ExtraText(const AlbumSale& sale) {
    const int extra = sale.extra();
    // No text when there are no extras, including albums that have no count.
    return extra > 0 ? QStringLiteral(" 加选%1张").arg(extra) : QString();
}

}  // namespace customers
