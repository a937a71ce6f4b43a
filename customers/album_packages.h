#pragma once
// The studio's package per album: how many photos the package includes (套餐张数) and
// what each photo picked beyond them costs (加选单价). Default albums (xclib) carry one for
// new customers; each customer's albums (customerxc) carry the package that customer
// bought. Money is whole fen throughout; yuan with two decimals only on screen and paper.
// An album without an included count has no package and nothing in it is an extra.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace customers {

inline constexpr int kMaxIncluded = 10000;
inline constexpr qint64 kMaxPriceFen = 100000000;  // 1,000,000.00 yuan

struct AlbumPackage {
    std::optional<int> included;     // photos included; nothing: no package
    std::optional<qint64> priceFen;  // price of one extra photo; nothing: not set
    bool operator==(const AlbumPackage& other) const {
        return included == other.included && priceFen == other.priceFen;
    }
    bool operator!=(const AlbumPackage& other) const { return !(*this == other); }
};

// What staff typed, read. Blank text means "none". The result is the refusal shown to
// them in Chinese, empty when the value is taken (and then stored into *value).
QString ParseIncluded(const QString& text, std::optional<int>* value);
QString ParsePrice(const QString& text, std::optional<qint64>* value);
// Both fields of one album; a refusal names the album, and *priceRefused (when given)
// says whether it is the price rather than the count that was refused.
QString ParsePackage(const QString& album, const QString& includedText, const QString& priceText,
                     AlbumPackage* package, bool* priceRefused = nullptr);

// For fields, screens and paper: "" when missing; the price as yuan, "15.00".
QString IncludedText(const std::optional<int>& included);
QString PriceText(const std::optional<qint64>& priceFen);
QString YuanText(qint64 fen);

struct NamedPackage {
    QString album;
    AlbumPackage package;
};

// The default albums in xclib order, and a customer's albums in the order they were made.
std::vector<NamedPackage> LoadDefaultPackages();
std::vector<NamedPackage> LoadCustomerPackages(qint64 customerId);

// Sets one album's package; false when there is no album of that name. The package must
// have passed the parsing above. A failed statement is thrown as data::DbError.
bool StoreDefaultPackage(const QString& album, const AlbumPackage& package);
bool StoreCustomerPackage(qint64 customerId, const QString& album, const AlbumPackage& package);

// What a change of one album's package sets. A field it leaves alone keeps what is stored,
// whatever another station stored there since it was read.
struct PackageChange {
    bool setIncluded = false;
    std::optional<int> included;
    bool setPrice = false;
    std::optional<qint64> priceFen;
    bool empty() const { return !setIncluded && !setPrice; }
};
// The fields in which after differs from before.
PackageChange ChangeBetween(const AlbumPackage& before, const AlbumPackage& after);

struct NamedChange {
    QString album;
    PackageChange change;
};

// Writes the fields the change sets, with one statement, and returns the album's package as
// it is then; nothing when there is no album of that name. A customer's:
// customers::CustomerGone when there is no such customer.
std::optional<AlbumPackage> ChangeDefaultPackage(const QString& album, const PackageChange& change);
std::optional<AlbumPackage> ChangeCustomerPackage(qint64 customerId, const QString& album,
                                                  const PackageChange& change);
// Every change of the list at once, in one transaction (the customer's package window).
// Albums renamed or deleted meanwhile by another station are left out; their names are
// returned. CustomerGone when there is no such customer (nothing is written).
QStringList StoreCustomerPackages(qint64 customerId, const std::vector<NamedChange>& changes);

// One album of a customer's sale.
struct AlbumSale {
    QString album;
    AlbumPackage package;
    int picked = 0;  // picks in the album: a sample picked twice is two prints
    // Picks beyond the included count; 0 without a count.
    int extra() const;
    // The extras at the price; 0 without a count or a price.
    qint64 amountFen() const;
};

struct SaleSummary {
    // The customer's albums in the order they were made, then any picked album name
    // without an album row (none in a sound database), by name.
    std::vector<AlbumSale> albums;
    int picked = 0;
    int extra = 0;
    qint64 amountFen = 0;
    // Whether any album has an included count; without one the outputs show no summary.
    bool hasPackage() const;
    // The album of that name; nullptr when the customer has none.
    const AlbumSale* Find(const QString& album) const;
};

// The sale of the picks counted by album name, against the customer's albums.
SaleSummary SummarizeSale(const std::vector<NamedPackage>& albums,
                          std::map<QString, int> picksByAlbum);
// A customer's picks counted by album name.
std::map<QString, int> LoadPicksByAlbum(qint64 customerId);
// The sale of a customer's picks as they stand.
SaleSummary LoadSaleSummary(qint64 customerId);

// The summary's columns, as the printed list, the spreadsheet and the command show them.
QStringList SummaryHeadings();
// The summary as rows of text: one per album (name, included, picked, extra, price,
// amount; extra and amount blank without a count, price and amount blank without a
// price), then "合计" with the sums (included summed over the albums that have a count).
std::vector<QStringList> SummaryFields(const SaleSummary& summary);
// The sum of the included counts; nothing when no album has one.
std::optional<int> IncludedTotal(const SaleSummary& summary);

// For the statistics line and the album tab: "32/30" for an album with a count,
// empty otherwise; and " 加选2张" when it has extras, empty otherwise.
QString CountText(const AlbumSale& sale);
QString ExtraText(const AlbumSale& sale);

}  // namespace customers
