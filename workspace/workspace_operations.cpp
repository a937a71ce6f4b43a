/*
 * Carries out the customer's changes to samples, picks, notes and albums, each in one transaction.
 * Each change opens a transaction, locks the shown customer, then locks any tables it needs,
 * customerxc before xcphoto. It writes with statements that hand back the affected rows. A check
 * that fails returns before commit, so the guard rolls the write back. On success, the returned
 * rows fill the caller's UndoStep, when one is passed, with the ids and values that Undo later
 * restores.
 */
#include "workspace/workspace_operations.h"

#include <algorithm>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "settings/system_settings.h"
#include "workspace/log.h"
#include "workspace/undo_history.h"
#include "workspace/workspace_state.h"

namespace workspace {
namespace {

// Picks refer to their album by customer and name, so both tables are locked, always in
// this order: stations doing album work and picks at the same time queue up instead of
// deadlocking. (The embedded file's write lock covers everything by itself.)
const QString kAlbums = QStringLiteral("customerxc");
const QString kPicks = QStringLiteral("xcphoto");

// Counts this customer's album rows that carry exactly this name.
int AlbumsNamed(const QString& customerId, const QString& name) {
    return data::FirstNumber(QStringLiteral("select count(*) from customerxc where customerid=") +
                             customerId + QStringLiteral(" and xcmc=") + data::SqlText(name));
}

qint64 IdOf(const QSqlRecord& row) { return row.value(QStringLiteral("id")).toLongLong(); }

// Rows of xcphoto handed back as "id, photoid, xcmc", in id order.
std::vector<PickRow> PickRowsOf(const data::Rows& rows) {
    std::vector<PickRow> picks;
    picks.reserve(rows.size());
    for (const QSqlRecord& row : rows)
        picks.push_back({IdOf(row), row.value(QStringLiteral("photoid")).toLongLong(),
                         data::TextOf(row, QStringLiteral("xcmc"))});
    // Sorting by id keeps the recorded picks independent of the order the statement returned them
    // in.
    std::sort(picks.begin(), picks.end(),
              [](const PickRow& a, const PickRow& b) { return a.id < b.id; });
    return picks;
}

// Appended to each xcphoto statement so that it hands back the columns PickRowsOf reads.
const QString kPickColumns = QStringLiteral(" returning id,photoid,xcmc");

// The first statement of every operation's transaction, before the tables' locks.
void LockShownCustomer(const QString& customerId) {
    customers::LockCustomer(data::StrToInt(customerId));
}

}  // namespace

// Deletes the sample and all its picks. Only xcphoto is table-locked, since no album row changes.
// The result is true only when a photoinfo row was deleted; with the sample already gone, the call
// returns false and records no undo step.
bool DeleteSample(const QString& customerId, qint64 sampleId, UndoStep* undo) {
    const QString where = QStringLiteral("customerid=") + customerId;
    const QString sample = QString::number(sampleId);
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kPicks);
    // The deleted row's columns come back so the step can restore the sample as stored, NULLs
    // included.
    const data::Rows deleted = data::ExecuteReturning(
        QStringLiteral("delete from  photoinfo where ") + where + QStringLiteral(" and id=") +
        sample + QStringLiteral(" returning id,odrnum,filename,photofile,zzyq"));
    const int samples = static_cast<int>(deleted.size());
    const data::Rows picks =
        data::ExecuteReturning(QStringLiteral("delete from  xcphoto where ") + where +
                               QStringLiteral(" and photoid=") + sample + kPickColumns);
    transaction.commit();
    if (undo && samples > 0) {
        const QSqlRecord& row = deleted.front();
        *undo = {};
        undo->kind = UndoStep::Kind::SampleDeleted;
        undo->customerId = customerId;
        undo->sampleId = sampleId;
        undo->sample = SampleRow{
            IdOf(row), row.value(QStringLiteral("odrnum")), row.value(QStringLiteral("filename")),
            row.value(QStringLiteral("photofile")), row.value(QStringLiteral("zzyq"))};
        undo->picks = PickRowsOf(picks);
    }
    if (samples == 0)
        qCInfo(lcWorkspace, "sample %lld of customer %s was deleted already", sampleId,
               qUtf8Printable(customerId));
    return samples > 0;
}

PickResult PickSample(const QString& customerId, qint64 sampleId, const QString& album,
                      UndoStep* undo) {
    const QString sample = QString::number(sampleId);
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kAlbums);
    data::LockTableForWriting(kPicks);
    // The insert first: from here on no other station changes what is checked below.
    const data::Rows inserted = data::ExecuteReturning(
        QStringLiteral("insert into xcphoto(customerid,photoid,xcmc) values(") + customerId +
        QStringLiteral(",") + sample + QStringLiteral(",") + data::SqlText(album) +
        QStringLiteral(")") + kPickColumns);
    // Picked here means nothing has been refused yet. The first failed check wins, sample before
    // album, so a sample deleted elsewhere gives SampleGone even when the album is gone too.
    PickResult refused = PickResult::Picked;
    if (data::FirstNumber(QStringLiteral("select count(*) from photoinfo where customerid=") +
                          customerId + QStringLiteral(" and id=") + sample) == 0)
        refused = PickResult::SampleGone;
    else if (AlbumsNamed(customerId, album) == 0)
        refused = PickResult::AlbumGone;
    if (refused != PickResult::Picked) {
        // Another station deleted it since the customer chose; the guard rolls back.
        qCInfo(lcWorkspace, "no pick of sample %lld into album %s of customer %s: %s", sampleId,
               qUtf8Printable(album), qUtf8Printable(customerId),
               refused == PickResult::SampleGone ? "the sample is gone" : "the album is gone");
        return refused;
    }
    transaction.commit();
    if (undo) {
        *undo = {};
        undo->kind = UndoStep::Kind::Pick;
        undo->customerId = customerId;
        undo->sampleId = sampleId;
        // The inserted row carries the id the database assigned, and UndoPick deletes by that id.
        undo->picks = PickRowsOf(inserted);
    }
    return PickResult::Picked;
}

// Removes one pick of the sample from the album. The subselect with limit 1 chooses a single id,
// so a sample picked twice into one album loses only one pick. Returns false and records nothing
// when no such pick exists.
bool RemovePick(const QString& customerId, qint64 sampleId, const QString& album, UndoStep* undo) {
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kPicks);
    const data::Rows removed = data::ExecuteReturning(
        QStringLiteral("delete from xcphoto  where id=( select id from xcphoto where customerid=") +
        customerId + QStringLiteral(" and xcmc=") + data::SqlText(album) +
        QStringLiteral(" and photoid=") + QString::number(sampleId) + QStringLiteral(" limit 1)") +
        kPickColumns);
    transaction.commit();
    if (undo && !removed.empty()) {
        *undo = {};
        undo->kind = UndoStep::Kind::PickRemoved;
        undo->customerId = customerId;
        undo->sampleId = sampleId;
        undo->picks = PickRowsOf(removed);
    }
    return !removed.empty();
}

// Empty text and kNotePrompt are both written as empty text. The earlier note is read only when an
// undo step is wanted. Returns false when no row of the sample was updated.
bool StoreNote(const QString& customerId, qint64 sampleId, const QString& text, UndoStep* undo) {
    const QString where = QStringLiteral(" where customerid=") + customerId +
                          QStringLiteral(" and id=") + QString::number(sampleId);
    data::Transaction transaction;
    LockShownCustomer(customerId);
    QVariant before;
    if (undo) {
        // A write first, so that the note read is the one replaced below.
        data::Execute(QStringLiteral("update photoinfo set zzyq=zzyq") + where);
        const data::Rows rows =
            data::QueryRows(QStringLiteral("select zzyq from photoinfo") + where);
        if (!rows.empty()) before = rows.front().value(0);
    }
    // The prompt is never a note.
    const int stored =
        !text.isEmpty() && text != kNotePrompt
            ? data::ExecuteCount(QStringLiteral("update photoinfo set zzyq=") +
                                 data::SqlText(text) + where)
            : data::ExecuteCount(QStringLiteral("update photoinfo set zzyq=''") + where);
    transaction.commit();
    // The prompt counts as no note. A step is recorded only when the note really differs: "red"
    // stored over "red" records nothing, and empty text over NULL records nothing either.
    const QString storedNote = text != kNotePrompt ? text : QString();
    // A note stored as it was changes nothing worth taking back.
    if (undo && stored > 0 &&
        (before.isNull() ? !storedNote.isEmpty() : before.toString() != storedNote)) {
        *undo = {};
        undo->kind = UndoStep::Kind::Note;
        undo->customerId = customerId;
        undo->sampleId = sampleId;
        undo->oldNote = before;
        undo->storedNote = storedNote;
    }
    return stored > 0;
}

AlbumChange AddAlbum(const QString& customerId, const QString& name, UndoStep* undo) {
    // The name kAllAlbums is refused before any transaction, as if it already existed.
    if (name == kAllAlbums) return AlbumChange::NameExists;
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kAlbums);
    const data::Rows inserted = data::ExecuteReturning(
        QStringLiteral("insert into customerxc(customerid,xcmc) values(") + customerId +
        QStringLiteral(",") + data::SqlText(name) + QStringLiteral(") returning id"));
    // The insert runs first and takes the lock. A count above 1 means the name already existed,
    // and returning before commit rolls the new row back.
    if (AlbumsNamed(customerId, name) > 1) return AlbumChange::NameExists;
    transaction.commit();
    if (undo && !inserted.empty()) {
        *undo = {};
        undo->kind = UndoStep::Kind::AlbumAdded;
        undo->customerId = customerId;
        undo->albums = {AlbumRow{IdOf(inserted.front()), name, {}, {}}};
        undo->newName = name;
    }
    return AlbumChange::Done;
}

AlbumChange RenameAlbum(const QString& customerId, const QString& oldName, const QString& newName,
                        UndoStep* undo) {
    // Refusals that need no database come first. A new name equal to the old one or to kAllAlbums
    // counts as taken, and kAllAlbums itself cannot be renamed.
    if (newName == kAllAlbums || newName == oldName) return AlbumChange::NameExists;
    if (oldName == kAllAlbums) return AlbumChange::Reserved;
    const QString where = QStringLiteral(" where customerid=") + customerId +
                          QStringLiteral(" and xcmc=") + data::SqlText(oldName);
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kAlbums);
    data::LockTableForWriting(kPicks);
    const data::Rows albums =
        data::ExecuteReturning(QStringLiteral("update customerxc set xcmc=") +
                               data::SqlText(newName) + where + QStringLiteral(" returning id"));
    // Every album row of the old name is renamed, so renamed can be more than 1.
    const int renamed = static_cast<int>(albums.size());
    if (renamed == 0) {
        qCInfo(lcWorkspace, "album %s of customer %s to be renamed is gone",
               qUtf8Printable(oldName), qUtf8Printable(customerId));
        return AlbumChange::Gone;
    }
    // More albums of the new name than were just renamed: one had it before.
    if (AlbumsNamed(customerId, newName) > renamed) return AlbumChange::NameExists;
    // The picks follow under the same old-name condition, and their rows are kept for the step.
    const data::Rows picks = data::ExecuteReturning(QStringLiteral("update xcphoto set xcmc=") +
                                                    data::SqlText(newName) + where + kPickColumns);
    transaction.commit();
    if (undo) {
        *undo = {};
        undo->kind = UndoStep::Kind::AlbumRenamed;
        undo->customerId = customerId;
        for (const QSqlRecord& row : albums) undo->albums.push_back({IdOf(row), newName, {}, {}});
        undo->picks = PickRowsOf(picks);
        undo->oldName = oldName;
        undo->newName = newName;
    }
    return AlbumChange::Done;
}

AlbumChange DeleteAlbum(const QString& customerId, const QString& name, UndoStep* undo) {
    if (name == kAllAlbums) return AlbumChange::Reserved;
    const QString quoted = data::SqlText(name);
    data::Transaction transaction;
    LockShownCustomer(customerId);
    data::LockTableForWriting(kAlbums);
    data::LockTableForWriting(kPicks);
    const data::Rows albums = data::ExecuteReturning(
        QStringLiteral("delete from  customerxc where customerid=") + customerId +
        QStringLiteral(" and xcmc=") + quoted + QStringLiteral(" returning id, tczs, jxdj"));
    const data::Rows picks =
        data::ExecuteReturning(QStringLiteral("delete from  xcphoto where customerid=") +
                               customerId + QStringLiteral(" and  xcmc=") + quoted + kPickColumns);
    // The commit comes before the Gone check, so picks of the name are deleted even when no album
    // row was.
    transaction.commit();
    if (albums.empty()) return AlbumChange::Gone;
    if (undo) {
        *undo = {};
        undo->kind = UndoStep::Kind::AlbumDeleted;
        undo->customerId = customerId;
        for (const QSqlRecord& row : albums)
            undo->albums.push_back({IdOf(row), name, row.value(QStringLiteral("tczs")),
                                    row.value(QStringLiteral("jxdj"))});
        // Sorted by id like the picks, so both lists in the step are in id order.
        std::sort(undo->albums.begin(), undo->albums.end(),
                  [](const AlbumRow& a, const AlbumRow& b) { return a.id < b.id; });
        undo->picks = PickRowsOf(picks);
        undo->oldName = name;
    }
    return AlbumChange::Done;
}

int AlbumPickCount(const QString& customerId, const QString& album) {
    // kAllAlbums counts through V_xcphotoall over the whole customer; any other name counts
    // through V_xcphoto for that album only.
    if (album == kAllAlbums)
        return data::FirstNumber(
            QStringLiteral(
                "select count(*) as picinfocountzc from  V_xcphotoall where customerid=") +
            customerId);
    return data::FirstNumber(
        QStringLiteral("select count(*) as picinfocountzc from  V_xcphoto where customerid=") +
        customerId + QStringLiteral(" and xcmc=") + data::SqlText(album));
}

void StoreWidescreenCorrection(bool on) {
    // The settings write runs in a transaction of its own, committed right after it.
    data::Transaction transaction;
    settings::WriteWidescreenOn(on);
    transaction.commit();
}

}  // namespace workspace
