/*
 * Fills the shared print table with one customer's picks and reads it back for the outputs. Stage
 * empties print and writes the rows inside one transaction, and runs the caller's read-back before
 * the commit, so a reader sees exactly these rows. Without pictures the copy is a single
 * insert-select on the server. With pictures, the picks are read first and each distinct file is
 * drawn once, on all cores and outside the transaction. Drawn pictures are kept in a process-wide
 * cache for later runs.
 */
#include "output/staging.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtConcurrent>
#include <map>
#include <optional>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/log.h"
#include "data/records.h"
#include "images/thumbnail.h"

namespace output {
namespace {

// Handed to the thumbnail maker as the picture to use in place of a photo it cannot use.
const QString kStagedFallback = QStringLiteral("photo/nophoto.jpg");

// The outcome of one drawing on a worker thread: the bytes, or the error text in place of an
// exception, so the calling thread can raise it in row order.
struct MadePicture {
    QByteArray bmp;
    QString error;
};

// Only errors derived from std::exception are turned into text; data::VerimondError keeps its own
// text, and any other error falls back to what() read in the local encoding.
MadePicture DrawStagedPicture(const QString& path, bool widescreen, int ratio, bool upright,
                              const images::PreviewStore* previews) {
    MadePicture made;
    try {
        made.bmp = images::MakeThumbnail(
            path, widescreen, ratio, kStagedFallback,
            upright ? images::Orientation::AsTaken : images::Orientation::AsStored, previews);
    } catch (const data::VerimondError& error) {
        made.error = error.text();
    } catch (const std::exception& error) {
        made.error = QString::fromLocal8Bit(error.what());
    }
    return made;
}

// Pictures drawn earlier in this run, keyed on everything that changes them: the file's
// path, size and modification time, the widescreen correction and the camera's orientation. The
// preview, the print and the PDF that usually follow one another draw each photo once. Cost in KiB.
QCache<QString, QByteArray>& DrawnPictures() {
    static QCache<QString, QByteArray> cache(48 * 1024);
    return cache;
}

// A file that does not exist gets -1 for its size and time, so it is drawn again once it appears.
// With widescreen off the ratio is written as 100, so widescreen off with any ratio, say 120,
// shares one key.
QString PictureKey(const QString& path, bool widescreen, int ratio, bool upright) {
    const QFileInfo info(path);
    const bool file = info.isFile();
    return path + QLatin1Char('\n') + QString::number(file ? info.size() : -1) + QLatin1Char('\n') +
           QString::number(file ? info.lastModified().toMSecsSinceEpoch() : -1) +
           QLatin1Char('\n') + QString::number(widescreen ? ratio : 100) +
           (upright ? QStringLiteral("\nupright") : QStringLiteral("\nas stored"));
}

// The photo folder followed by one "/". A folder stored with a trailing "/" (before
// folders were stored normalised) has samples named with a single one.
QString PrefixOf(QString photoPath) {
    while (photoPath.size() > 1 && photoPath.endsWith(QLatin1Char('/'))) photoPath.chop(1);
    // "/photos//" is chopped to "/photos" and returned as "/photos/"; a bare "/" stays "/" because
    // the loop stops at one character.
    return photoPath.endsWith(QLatin1Char('/')) ? photoPath : photoPath + QLatin1Char('/');
}

}  // namespace

// Clears only the cache; pictures already staged in print stay as they are.
void ForgetDrawnPictures() { DrawnPictures().clear(); }

// With photoPath "/photos", "/photos/a/1.jpg" becomes "a/1.jpg"; QString::remove drops every
// occurrence of the prefix, not only a leading one.
QString RelativeFilePath(const QString& filename, const QString& photoPath) {
    if (photoPath.isEmpty()) return filename;
    QString result = filename;
    result.remove(PrefixOf(photoPath), Qt::CaseSensitive);
    return result;
}

// The id goes through data::StrToInt and back, so the condition carries a number rather than the
// caller's text.
QString CustomerName(const QString& customerId) {
    return data::LookupValue(
        QStringLiteral("customer"), QStringLiteral("customername"),
        QStringLiteral("customerid=") + QString::number(data::StrToInt(customerId)));
}

QStringList CustomerAlbums(const QString& customerId) {
    QStringList albums;
    for (const auto& row : data::QueryRows(
             QStringLiteral("select xcmc from customerxc where customerid=") +
             QString::number(data::StrToInt(customerId)) + QStringLiteral(" order by id")))
        albums << data::TextOf(row, QStringLiteral("xcmc"));
    return albums;
}

// Counts the staged rows per album, so two rows in "A" give picks["A"] = 2. An album with no
// staged rows is absent from the map.
customers::SaleSummary SaleOfRows(const OutputCustomer& customer,
                                  const std::vector<StagedRow>& rows) {
    std::map<QString, int> picks;
    for (const StagedRow& staged : rows) ++picks[staged.album];
    return customers::SummarizeSale(
        customers::LoadCustomerPackages(data::StrToInt(customer.customerId)), std::move(picks));
}

namespace {

// Empties print and writes the customer's picks into it inside one transaction, which
// also runs readBack: print is one table for every station, and another station's output
// must neither empty it between the writing and the reading nor add its rows to these.
int Stage(const OutputCustomer& customer, PathForm form, StagedPictures pictures,
          const StagingProgress& progress, const std::function<void()>& readBack) {
    // The pictures go to the server and come back in one statement each way.
    const data::LongStatements longWork;
    // The same normalisation as in the other queries, so every statement below names the customer
    // by the same number.
    const QString id = QString::number(data::StrToInt(customer.customerId));
    data::Execute(QStringLiteral("delete from  print"));
    const QString picksOfCustomer = QStringLiteral(" from V_xcphotoall where customerid=") + id +
                                    QStringLiteral(" order by disid");

    // Draw keeps drawing even when the rows will be read back without pictures; only None takes
    // this path.
    if (pictures == StagedPictures::None) {
        // One statement: the rows never pass through the program.
        const QString filepath = form == PathForm::Relative && !customer.photoPath.isEmpty()
                                     ? QStringLiteral("replace(filename, '") +
                                           data::SqlQuote(PrefixOf(customer.photoPath)) +
                                           QStringLiteral("', '')")
                                     : QStringLiteral("filename");
        // From here to the commit, the lock, the delete, the insert and the count form one unit
        // with readBack. A failure before the commit leaves print as it was.
        data::Transaction transaction;
        customers::LockCustomer(data::StrToInt(id));
        data::LockTableForWriting(QStringLiteral("print"));
        data::Execute(QStringLiteral("delete from  print"));
        data::Execute(QStringLiteral("insert into print(xcmc, filepath, customerid, zzyq) "
                                     "select xcmc, ") +
                      filepath + QStringLiteral(", customerid, zzyq") + picksOfCustomer);
        // The count of print after the insert is the count of this customer's rows, because print
        // was emptied in the same transaction.
        const int staged = data::LookupValue(QStringLiteral("print"), QStringLiteral("count(*)"),
                                             QStringLiteral("1=1"))
                               .toInt();
        if (readBack) readBack();
        transaction.commit();
        return staged;
    }

    // Read outside the transaction, because the drawing below can take seconds; the customer is
    // locked again once the transaction begins.
    const data::Rows picks = data::QueryRows(
        QStringLiteral("select customerid, filename, xcmc, zzyq") + picksOfCustomer);
    const int total = static_cast<int>(picks.size());

    // Pictures are drawn on all cores before the transaction begins; a sample picked into
    // several albums is drawn once.
    std::vector<QByteArray> photos(picks.size());
    if (total > 0) {
        QStringList files;
        QHash<QString, int> fileIndex;
        std::vector<int> indexOfRow(picks.size());
        // Maps each row to a distinct file: rows picking "x.jpg" into albums A and B both get the
        // same index, and x.jpg is listed once in files.
        for (int i = 0; i < total; ++i) {
            const QString file = data::TextOf(picks[i], QStringLiteral("filename"));
            auto found = fileIndex.constFind(file);
            if (found == fileIndex.constEnd()) {
                found = fileIndex.insert(file, static_cast<int>(files.size()));
                files << file;
            }
            indexOfRow[i] = *found;
        }
        const bool widescreen = customer.widescreen;
        const int ratio = customer.widescreenRatio;
        const bool upright = customer.cameraOrientation;
        std::vector<QByteArray> drawn(static_cast<size_t>(files.size()));
        QStringList keys;
        QStringList toDraw;
        std::vector<int> drawIndex(static_cast<size_t>(files.size()), -1);
        // Files found in the cache need no drawing. drawIndex gives each remaining file its place
        // in toDraw, and the results come back in that order.
        for (int u = 0; u < files.size(); ++u) {
            keys << PictureKey(files[u], widescreen, ratio, upright);
            if (const QByteArray* cached = DrawnPictures().object(keys[u])) {
                drawn[u] = *cached;
            } else {
                drawIndex[u] = static_cast<int>(toDraw.size());
                toDraw << files[u];
            }
        }
        // The drawing starts now and runs on the global thread pool while the loop below waits for
        // each result in turn.
        QFuture<MadePicture> made = QtConcurrent::mapped(
            toDraw,
            [widescreen, ratio, upright, previews = customer.previews](const QString& file) {
                return DrawStagedPicture(file, widescreen, ratio, upright, previews.get());
            });
        try {
            // Walks the rows in staging order. resultAt blocks until that file is drawn, so
            // progress advances in order even when workers finish out of order.
            for (int i = 0; i < total; ++i) {
                const int u = indexOfRow[i];
                // A row whose file was drawn for an earlier row finds drawn[u] already filled and
                // skips both the result and the cache.
                if (drawn[u].isEmpty()) {
                    const MadePicture picture = made.resultAt(drawIndex[u]);
                    // The first failed drawing stops the whole staging before anything is written
                    // to print.
                    if (!picture.error.isEmpty()) throw data::VerimondError(picture.error);
                    drawn[u] = picture.bmp;
                    // The cache cost is in KiB with a floor of 1, so a 300 KiB picture costs 300
                    // of the 48 * 1024 budget.
                    DrawnPictures().insert(keys[u], new QByteArray(picture.bmp),
                                           std::max<qsizetype>(1, picture.bmp.size() / 1024));
                }
                photos[i] = drawn[u];
                // Counts rows, not files: a file picked into three albums advances progress three
                // times.
                if (progress) progress(i + 1, total, QFileInfo(files[u]).fileName());
            }
        } catch (...) {
            // Stops the undrawn files and waits for running workers before the exception leaves.
            // Otherwise they would go on using the customer's preview store and the cache after
            // the staging has failed.
            made.cancel();
            made.waitForFinished();
            throw;
        }
    }

    // Everything slow is finished before this point, so the lock on print is held only for the
    // writes and the read-back.
    data::Transaction transaction;
    // The picks were read before the pictures were drawn: a customer deleted meanwhile is
    // not put out.
    customers::LockCustomer(data::StrToInt(id));
    data::LockTableForWriting(QStringLiteral("print"));
    data::Execute(QStringLiteral("delete from  print"));
    // Prepared once and executed once per row, with the five values bound in the order of the
    // column list.
    QSqlQuery insert(data::Connection());
    const auto fail = [&insert] { data::FailStatement(insert); };
    if (!insert.prepare(QStringLiteral("insert into print(photo, xcmc, filepath, customerid, zzyq) "
                                       "values(?, ?, ?, ?, ?)")))
        fail();
    for (int i = 0; i < total; ++i) {
        const QSqlRecord& pick = picks[i];
        const QString filename = data::TextOf(pick, QStringLiteral("filename"));
        insert.addBindValue(photos[i]);
        insert.addBindValue(data::TextOf(pick, QStringLiteral("xcmc")));
        insert.addBindValue(
            form == PathForm::Relative ? RelativeFilePath(filename, customer.photoPath) : filename);
        insert.addBindValue(pick.value(QStringLiteral("customerid")).toInt());
        insert.addBindValue(data::TextOf(pick, QStringLiteral("zzyq")));
        if (!insert.exec()) fail();
    }
    // Runs while print is still locked, so no other station can empty it or add rows before the
    // rows are read.
    if (readBack) readBack();
    transaction.commit();
    return total;
}

}  // namespace

int StageSelection(const OutputCustomer& customer, PathForm form, StagedPictures pictures,
                   const StagingProgress& progress) {
    // Without a read-back the rows are committed, and a later ReadStagedRows can see another
    // station's staging.
    return Stage(customer, form, pictures, progress, {});
}

std::vector<StagedRow> StageAndReadSelection(const OutputCustomer& customer, PathForm form,
                                             StagedPictures pictures, bool withPictures,
                                             const StagingProgress& progress) {
    std::vector<StagedRow> rows;
    // rows is filled inside the transaction; if the staging throws, the exception passes on and
    // nothing is returned.
    Stage(customer, form, pictures, progress, [&] { rows = ReadStagedRows(withPictures); });
    return rows;
}

std::vector<StagedRow> ReadStagedRows(bool withPictures) {
    std::optional<data::LongStatements> longWork;
    // Only reading the pictures needs long statements, since they travel in the same result.
    if (withPictures) longWork.emplace();
    const data::Rows rows = data::QueryRows(
        withPictures
            ? QStringLiteral("select * from print order by id")
            : QStringLiteral("select id, xcmc, filepath, customerid, zzyq from print order by id"));
    std::vector<StagedRow> staged;
    staged.reserve(rows.size());
    for (const auto& row : rows) {
        StagedRow s;
        s.id = row.value(QStringLiteral("id")).toLongLong();
        if (withPictures) {
            const QVariant photo = row.value(QStringLiteral("photo"));
            // A null picture leaves photo empty, as in rows staged without pictures.
            if (!photo.isNull()) s.photo = photo.toByteArray();
        }
        s.album = data::TextOf(row, QStringLiteral("xcmc"));
        s.path = data::TextOf(row, QStringLiteral("filepath"));
        s.customerId = row.value(QStringLiteral("customerid")).toInt();
        s.note = data::TextOf(row, QStringLiteral("zzyq"));
        staged.push_back(std::move(s));
    }
    return staged;
}

// Reads the same view in the same disid order as the staging, so its picks line up with a staged
// selection, but print is not touched.
std::vector<PickedFile> ReadPickedFiles(const QString& customerId) {
    std::vector<PickedFile> picks;
    for (const auto& row : data::QueryRows(
             QStringLiteral("select xcmc, filename from V_xcphotoall where customerid=") +
             QString::number(data::StrToInt(customerId)) + QStringLiteral(" order by disid")))
        picks.push_back({data::TextOf(row, QStringLiteral("xcmc")),
                         data::TextOf(row, QStringLiteral("filename"))});
    return picks;
}

}  // namespace output
