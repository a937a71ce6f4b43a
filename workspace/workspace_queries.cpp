/*
 * Reads the workspace's data through QueryRows and LookupValue, building each statement by joining
 * the customer id into it unquoted and passing only album names through SqlQuote. Sample lookups
 * go to the V_photoinfo view, keyed by customerid with either id or disid, the display number.
 * Pick lookups read xcphoto and the V_xcphoto views. The statistics line and tab counts join pick
 * counts with the album packages of customers/album_packages.h. No function keeps state between
 * calls; each runs its own queries and returns plain values.
 */
#include "workspace/workspace_queries.h"

#include "customers/album_packages.h"
#include "data/connection.h"
#include "data/records.h"
#include "workspace/workspace_state.h"

namespace workspace {

using data::QueryRows;
using data::TextOf;

std::vector<CustomerEntry> LoadOpenCustomers() {
    std::vector<CustomerEntry> customers;
    // Customers whose staus is '关闭' are left out; the id order comes from the statement itself.
    for (const auto& row : QueryRows(
             QStringLiteral("select * from customer where staus<>'关闭' order by customerid")))
        customers.push_back({TextOf(row, QStringLiteral("customername")),
                             TextOf(row, QStringLiteral("customerid"))});
    return customers;
}

QString CustomerPhotoPath(const QString& customerId) {
    return data::LookupValue(QStringLiteral("customer"), QStringLiteral("photopath"),
                             QStringLiteral("customerid=") + customerId);
}

int SampleCount(const QString& customerId) {
    const data::Rows rows = QueryRows(
        QStringLiteral("select count(*) as picinfocount from  V_photoinfo where customerid=") +
        customerId);
    // A count statement gives one row; the empty case only guards against a failed read and reads
    // as 0.
    return rows.empty() ? 0 : rows.front().value(0).toInt();
}

QString SamplePageSql(const QString& view, const QString& nameColumn, const QString& idColumn,
                      const QString& condition, int start) {
    // Worked example: view V_photoinfo, nameColumn filename, idColumn id, condition "
    // customerid=7", start 13 gives "... (select count(1) from xcphoto where  customerid=7 and
    // photoid=V_photoinfo.id) as isel ... from V_photoinfo where disid >=13 and  customerid=7
    // limit 12". The condition is used twice, inside the pick-counting subquery over xcphoto and
    // as the outer filter on the view.
    return QStringLiteral("select photofile,") + nameColumn + QStringLiteral(",") + idColumn +
           QStringLiteral(",(select count(1) from xcphoto where ") + condition +
           QStringLiteral(" and photoid=") + view + QStringLiteral(".id) as isel,'' as fs  from ") +
           view + QStringLiteral(" where disid >=") + QString::number(start) +
           QStringLiteral(" and ") + condition + QStringLiteral(" limit 12");
}

std::vector<StripCell> LoadSamplePage(const QString& view, const QString& nameColumn,
                                      const QString& idColumn, const QString& condition,
                                      int start) {
    std::vector<StripCell> cells;
    // The cell's id comes from idColumn and its file from nameColumn, so the caller's column names
    // decide both; isel becomes the pick count.
    for (const auto& row : QueryRows(SamplePageSql(view, nameColumn, idColumn, condition, start)))
        cells.push_back({TextOf(row, idColumn),
                         row.value(QStringLiteral("photofile")).toByteArray(),
                         row.value(QStringLiteral("isel")).toInt(), TextOf(row, nameColumn)});
    return cells;
}

QString SampleCondition(const QString& customerId) {
    // The leading blank lets the text follow "where" directly in SamplePageSql.
    return QStringLiteral(" customerid=") + customerId;
}

QString CountAtLeastOne(const QString& sql, const QString& column) {
    const data::Rows rows = QueryRows(sql);
    // No row gives "0", and a "0" becomes "1" on the next line, so the result is never "0".
    QString count = rows.empty() ? QStringLiteral("0") : TextOf(rows.front(), column);
    if (count == QLatin1String("0")) count = QStringLiteral("1");
    return count;
}

int DisplayNumberOf(const QString& customerId, qint64 sampleId) {
    // The view's disid is looked up by customer and sample id and turned into a number by
    // StrToInt.
    return data::StrToInt(data::LookupValue(QStringLiteral("V_photoinfo"), QStringLiteral("disid"),
                                            QStringLiteral("customerid=") + customerId +
                                                QStringLiteral(" and id=") +
                                                QString::number(sampleId)));
}

QString FileOfDisplayNumber(const QString& customerId, int displayNumber) {
    return data::LookupValue(QStringLiteral("V_photoinfo"), QStringLiteral("filename"),
                             QStringLiteral("customerid=") + customerId +
                                 QStringLiteral(" and disid=") + QString::number(displayNumber));
}

qint64 SampleOfDisplayNumber(const QString& customerId, int displayNumber) {
    // No matching row gives empty text, which toLongLong reads as 0.
    return data::LookupValue(QStringLiteral("V_photoinfo"), QStringLiteral("id"),
                             QStringLiteral("customerid=") + customerId +
                                 QStringLiteral(" and disid=") + QString::number(displayNumber))
        .toLongLong();
}

std::optional<ShownSample> LoadShownSample(const QString& customerId, qint64 sampleId) {
    const data::Rows rows =
        QueryRows(QStringLiteral("select * from V_photoinfo where customerid=") + customerId +
                  QStringLiteral(" and id=") + QString::number(sampleId));
    // No row for this customer and id, for example a sample another station deleted, gives nothing
    // rather than an empty ShownSample.
    if (rows.empty()) return std::nullopt;
    const QSqlRecord& row = rows.front();
    return ShownSample{row.value(QStringLiteral("id")).toLongLong(),
                       TextOf(row, QStringLiteral("filename")),
                       row.value(QStringLiteral("photofile")).toByteArray()};
}

bool SampleExists(const QString& customerId, qint64 sampleId) {
    // Reads the photoinfo table itself, not the V_photoinfo view the other sample lookups use.
    return !data::LookupValue(QStringLiteral("photoinfo"), QStringLiteral("id"),
                              QStringLiteral("customerid=") + customerId +
                                  QStringLiteral(" and id=") + QString::number(sampleId))
                .isEmpty();
}

bool IsPicked(const QString& customerId, qint64 sampleId, const QString& album) {
    // True as soon as one pick row of this sample in this album exists, however many there are.
    return !data::LookupValue(QStringLiteral("xcphoto"), QStringLiteral("photoid"),
                              QStringLiteral(" customerid=") + customerId +
                                  QStringLiteral(" and xcmc='") + data::SqlQuote(album) +
                                  QStringLiteral("' and photoid=") + QString::number(sampleId))
                .isEmpty();
}

QStringList LoadAlbumNames(const QString& customerId) {
    QStringList names;
    for (const auto& row :
         QueryRows(QStringLiteral("select xcmc from  customerxc where customerid=") + customerId +
                   QStringLiteral(" order by id")))
        names << TextOf(row, QStringLiteral("xcmc"));
    return names;
}

std::vector<AlbumCell> LoadAlbumPage(const QString& customerId, const QString& album, int start) {
    // "全部" reads V_xcphotoall with no album filter; any other name reads V_xcphoto filtered by the
    // quoted name. Both pages stop at 18 rows.
    const QString sql = album != kAllAlbums
                            ? QStringLiteral("select *  from V_xcphoto where customerid=") +
                                  customerId + QStringLiteral(" and xcmc='") +
                                  data::SqlQuote(album) + QStringLiteral("' and disid >=") +
                                  QString::number(start) + QStringLiteral(" limit 18")
                            : QStringLiteral("select *  from V_xcphotoall where customerid=") +
                                  customerId + QStringLiteral("  and disid >=") +
                                  QString::number(start) + QStringLiteral(" limit 18");
    std::vector<AlbumCell> cells;
    for (const auto& row : QueryRows(sql))
        cells.push_back({TextOf(row, QStringLiteral("photoid")),
                         TextOf(row, QStringLiteral("xcmc")),
                         row.value(QStringLiteral("photofile")).toByteArray(),
                         TextOf(row, QStringLiteral("filename"))});
    return cells;
}

QString ComposeStatistics(const QString& customerId, bool showAmount) {
    // With no customer the line stays empty, since an empty id would leave "customerid=" without a
    // value in every statement below.
    if (customerId.isEmpty()) return QString();
    auto count = [](const QString& sql) {
        const data::Rows rows = QueryRows(sql);
        return rows.empty() ? QStringLiteral("0") : TextOf(rows.front(), QStringLiteral("shumu"));
    };
    QString text = QStringLiteral("样片总数:");
    text += count(QStringLiteral("select count(1) as shumu  from photoinfo where customerid=") +
                  customerId);
    text += QStringLiteral("   入选:");
    // Counts picked samples, each once however many picks it has, and only those still in
    // photoinfo.
    text += count(QStringLiteral("select count(1) as shumu  from  photoinfo where id in(select "
                                 "photoid from xcphoto where customerid=") +
                  customerId + QStringLiteral(") and  customerid=") + customerId);
    const data::Rows albums =
        QueryRows(QStringLiteral("select xcmc,count(photoid) as shumu  from xcphoto where "
                                 "customerid=") +
                  customerId + QStringLiteral(" group by xcmc order by xcmc"));
    // Without picks the line ends after the two counts: no "其中", no packages read, no amount.
    if (albums.empty()) return text;
    QHash<QString, customers::AlbumPackage> packages;
    bool priced = false;
    for (const customers::NamedPackage& named :
         customers::LoadCustomerPackages(customerId.toLongLong())) {
        // When one album name has several packages, the first one read is kept; priced turns true
        // when any included package has a nonzero priceFen.
        if (!packages.contains(named.album)) packages.insert(named.album, named.package);
        priced = priced || (named.package.included && named.package.priceFen);
    }
    qint64 amountFen = 0;
    text += QStringLiteral("    其中");
    for (const auto& row : albums) {
        const QString album = TextOf(row, QStringLiteral("xcmc"));
        // An album without a package gets a default-constructed AlbumPackage from value().
        const customers::AlbumSale sale{album, packages.value(album),
                                        row.value(QStringLiteral("shumu")).toInt()};
        text += album + QStringLiteral(":");
        // Packaged albums show the package texts, for example "32/30 加选2张"; others show the plain
        // pick count.
        text += sale.package.included ? customers::CountText(sale) + customers::ExtraText(sale)
                                      : TextOf(row, QStringLiteral("shumu"));
        text += QStringLiteral("  ");
        // The amount is summed over every album; whether it is shown is decided only at the end.
        amountFen += sale.amountFen();
    }
    text += QStringLiteral("   共:");
    // The total counts every pick row, repeated picks included, so it can exceed the picked-sample
    // count above.
    text += count(QStringLiteral("select count(photoid) as shumu  from xcphoto where customerid=") +
                  customerId);
    // Both conditions are needed: the caller must ask for the amount and some album must carry a
    // priced package.
    if (showAmount && priced)
        text +=
            QStringLiteral("   加选金额:") + customers::YuanText(amountFen) + QStringLiteral("元");
    return text;
}

QHash<QString, QString> LoadAlbumCounts(const QString& customerId) {
    QHash<QString, QString> counts;
    // An empty id returns an empty map without reading any packages.
    if (customerId.isEmpty()) return counts;
    for (const customers::AlbumSale& sale :
         customers::LoadSaleSummary(customerId.toLongLong()).albums)
        if (sale.package.included) counts.insert(sale.album, customers::CountText(sale));
    return counts;
}

SampleInfo LoadSampleInfo(const QString& customerId, qint64 sampleId, const QString& photoPath,
                          const QString& notePrompt) {
    const QString key = QStringLiteral("customerid=") + customerId + QStringLiteral(" and id=") +
                        QString::number(sampleId);
    SampleInfo info;
    const data::Rows rows =
        QueryRows(QStringLiteral("select filename,zzyq from photoinfo where ") + key);
    // No photoinfo row: the caption has no path, the file hint stays empty, and the note box shows
    // the prompt.
    if (rows.empty()) {
        info.fileCaption = QStringLiteral("文件地址:");
        info.note = notePrompt;
    } else {
        const QString file = TextOf(rows.front(), QStringLiteral("filename"));
        QString shown = file;
        // A file inside the customer's folder is shown relative to it.
        if (!photoPath.isEmpty()) shown.replace(photoPath + QLatin1Char('/'), QString());
        info.fileCaption = QStringLiteral("文件地址:") + shown;
        info.fileHint = file;
        const QString note = TextOf(rows.front(), QStringLiteral("zzyq")).trimmed();
        // A note of only blanks counts as no note and shows the prompt.
        info.note = note.isEmpty() ? notePrompt : note;
    }
    // The albums are read even when the sample row is missing, from xcphoto alone.
    const SampleAlbums albums = LoadSampleAlbums(customerId, sampleId);
    info.albumsCaption = albums.caption;
    info.albumsHint = albums.hint;
    return info;
}

SampleAlbums LoadSampleAlbums(const QString& customerId, qint64 sampleId) {
    QString albums;
    for (const auto& row :
         QueryRows(QStringLiteral("select xcmc from xcphoto where customerid=") + customerId +
                   QStringLiteral(" and photoid=") + QString::number(sampleId)))
        albums += TextOf(row, QStringLiteral("xcmc")) + QStringLiteral("  ");
    // A sample picked twice into one album shows that album twice.
    return {QStringLiteral("已入相册:") + albums, albums};
}

int GbkByteLength(const QString& text) {
    int bytes = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate()) continue;  // a pair is one character, stored as "?"
        // Example: "a中😀" counts 1 for "a", 2 for "中", and 1 for the emoji's high surrogate with
        // its low surrogate skipped, 4 bytes in all.
        bytes += (c.unicode() < 0x80 || c.isHighSurrogate()) ? 1 : 2;
    }
    return bytes;
}

}  // namespace workspace
