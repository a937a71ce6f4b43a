// The workspace's changes to the database, without a window: samples deleted, picks made and
// removed, notes stored, albums added, renamed and deleted, and the albums' pick counts.

#include <QtTest>
#include <functional>
#include <map>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/records.h"
#include "support/runtime_fixture.h"
#include "workspace/workspace_operations.h"

using namespace workspace;

namespace {

// Customer 7: samples s1, s2, s3 and the albums 精修 and Ann's; s1 is picked twice into 精修,
// s2 once into Ann's, and s1 has a note. Customer 8: sample t1 and the albums 精修 and 外景;
// t1 is picked into 精修.
struct Studio : testing_support::RuntimeFixture {
    // Builds both customers' rows directly through the data helpers, so every row id comes from
    // the database; ids and names map between sample names and those ids, which keeps the expected
    // state strings free of real id values.
    Studio() {
        // Both customers are added before their samples, albums and picks;
        // customerDeletedMeanwhile later removes customer 7's row alone.
        for (int customer : {7, 8}) testing_support::AddCustomer(customer);
        const struct {
            const char* name;
            int customer;
        } samples[] = {{"s1", 7}, {"s2", 7}, {"s3", 7}, {"t1", 8}};
        // The order counter runs across both customers, so s1 to s3 get 1 to 3 and t1 gets 4, not
        // 1.
        int order = 0;
        for (const auto& sample : samples) {
            // The returned id of each new photoinfo row is recorded in both directions.
            const qint64 id = data::AppendRow(
                "photoinfo", {{"customerid", sample.customer},
                              {"odrnum", ++order},
                              {"filename", QString::fromLatin1(sample.name) + ".jpg"}});
            // Tests look up samples by name through ids, and State() turns ids back into names
            // through names.
            ids[sample.name] = id;
            names[id] = sample.name;
        }
        // 精修 is given to both customers so that tests can check an operation stays within one
        // customer, and Ann's carries a quote to exercise quoting in the statements.
        for (const auto& [customer, album] : std::vector<std::pair<int, QString>>{
                 {7, "精修"}, {7, "Ann's"}, {8, "精修"}, {8, "外景"}})
            data::AppendRow("customerxc", {{"customerid", customer}, {"xcmc", album}});
        // s1 is inserted twice into 精修, giving two xcphoto rows with identical content; the
        // customer is taken from the sample's first letter, so s-names go to 7 and t1 to 8.
        for (const auto& [sample, album] : std::vector<std::pair<QString, QString>>{
                 {"s1", "精修"}, {"s1", "精修"}, {"s2", "Ann's"}, {"t1", "精修"}})
            data::AppendRow("xcphoto", {{"customerid", sample.startsWith('s') ? 7 : 8},
                                        {"photoid", ids[sample]},
                                        {"xcmc", album}});
        // The note is written with plain SQL; id() gives the row id as text for concatenating into
        // the statement.
        data::Execute("update photoinfo set zzyq='旧' where id=" + id("s1"));
    }

    // Text form of a sample's id, for building SQL; at() throws std::out_of_range for a name that
    // was never inserted.
    QString id(const QString& sample) const { return QString::number(ids.at(sample)); }
    // Numeric form of a sample's id, as the workspace operations take it.
    qint64 sample(const QString& name) const { return ids.at(name); }

    // What another station does meanwhile.
    void elsewhere(const QString& sql) { data::Execute(sql); }

    // Every sample, album, pick and note, each in the order it was made.
    QString State() const {
        // Each list is filled in id order, so a row added by an operation appears at the end of
        // its list.
        QStringList samples, albums, picks, notes;
        for (const auto& row : data::QueryRows("select id, zzyq from photoinfo order by id")) {
            // Every photoinfo row in these tests comes from the constructor, so its id is always
            // in names.
            const QString name = names.at(row.value("id").toLongLong());
            samples << name;
            // A null note is left out, but a note stored as empty text still shows as "s1=", which
            // is how the clearing rows tell a cleared note from a missing one.
            if (!row.value("zzyq").isNull()) notes << name + "=" + data::TextOf(row, "zzyq");
        }
        for (const auto& row :
             data::QueryRows("select customerid, xcmc from customerxc order by id"))
            albums << data::TextOf(row, "customerid") + "/" + data::TextOf(row, "xcmc");
        // names is never pruned, so picks whose sample was deleted meanwhile still show by name,
        // for example "s1/精修" after s1's photoinfo row is gone.
        for (const auto& row : data::QueryRows("select photoid, xcmc from xcphoto order by id"))
            picks << names.at(row.value("photoid").toLongLong()) + "/" + data::TextOf(row, "xcmc");
        // With nothing changed this yields exactly kInitial, with the four sections separated by "
        // | ".
        return "samples:" + samples.join(' ') + " | albums:" + albums.join(' ') +
               " | picks:" + picks.join(' ') + " | notes:" + notes.join(' ');
    }

    // Filled once in the constructor; names is the inverse of ids.
    std::map<QString, qint64> ids;
    std::map<qint64, QString> names;
};

// State() of a freshly built Studio; rows whose operation must change nothing expect this string.
const QString kInitial =
    "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 s2/Ann's "
    "t1/精修 | notes:s1=旧";

// An operation on the studio, with its result as text.
using Operation = std::function<QString(Studio&)>;

}  // namespace

// Lets Operation serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Operation)

namespace {

// Results are turned into text so that every row of a table compares one QString column.
QString Text(bool result) { return result ? "true" : "false"; }
// Each PickResult is written as its enumerator name.
QString Text(PickResult result) {
    switch (result) {
        case PickResult::Picked:
            return "Picked";
        case PickResult::SampleGone:
            return "SampleGone";
        case PickResult::AlbumGone:
            return "AlbumGone";
    }
    // Reached only for a value outside the listed cases, so such a value fails the comparison
    // instead of falling off the end of the function.
    return "?";
}
// Each AlbumChange is written as its enumerator name, the same way.
QString Text(AlbumChange result) {
    switch (result) {
        case AlbumChange::Done:
            return "Done";
        case AlbumChange::NameExists:
            return "NameExists";
        case AlbumChange::Reserved:
            return "Reserved";
        case AlbumChange::Gone:
            return "Gone";
    }
    return "?";
}

// Columns shared by samples_data and albums_data: the operation, its expected result text and the
// expected State() afterwards.
void AddColumns() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("state");
}

// Runs the row's operation and checks its result, every table afterwards, and that no
// transaction was left open.
void RunRow() {
    QFETCH(Operation, operation);
    QFETCH(QString, result);
    QFETCH(QString, state);
    // A fresh Studio for each row, so no row sees another row's changes.
    Studio studio;
    // The operation runs first, so any change it or its elsewhere() statement makes is included in
    // the state check that follows.
    QCOMPARE(operation(studio), result);
    QCOMPARE(studio.State(), state);
    // transaction() would fail if a transaction were still open on the connection.
    QVERIFY(data::Connection().transaction());
    // The probe transaction is rolled back at once, so the check itself changes nothing.
    data::Connection().rollback();
}

}  // namespace

// Data-driven QTest cases: each *_data slot builds named rows and the slot of the same name
// without the suffix runs once per row.
class TestWorkspaceOperations : public QObject {
    Q_OBJECT

  private slots:
    void samples_data() {
        AddColumns();
        // Deleting s1 takes its two picks and its note with it.
        QTest::newRow("delete a picked sample")
            << Operation([](Studio& s) { return Text(DeleteSample("7", s.sample("s1"))); })
            << "true"
            << "samples:s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s2/Ann's t1/精修 | "
               "notes:";
        // The result is false because the sample row was already gone, yet the expected state
        // shows s1's leftover picks removed as well.
        QTest::newRow("delete a sample deleted meanwhile, its picks left")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from photoinfo where id=" + s.id("s1"));
                   return Text(DeleteSample("7", s.sample("s1")));
               })
            << "false"
            << "samples:s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s2/Ann's t1/精修 | "
               "notes:";
        // t1 belongs to customer 8, so customer 7 gets false and nothing changes.
        QTest::newRow("delete another customer's sample")
            << Operation([](Studio& s) { return Text(DeleteSample("7", s.sample("t1"))); })
            << "false" << kInitial;

        // The new pick is appended as a new xcphoto row, so it shows last.
        QTest::newRow("pick")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("s3"), "精修")); })
            << "Picked"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 s3/精修 | notes:s1=旧";
        // Picking again is not deduplicated: s1 ends up with three 精修 picks.
        QTest::newRow("repeat pick")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("s1"), "精修")); })
            << "Picked"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 s1/精修 | notes:s1=旧";
        QTest::newRow("pick into an album with a quote")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("s3"), "Ann's")); })
            << "Picked"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 s3/Ann's | notes:s1=旧";
        // The pick is refused with SampleGone and no xcphoto row is added.
        QTest::newRow("pick a sample deleted meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from photoinfo where id=" + s.id("s3"));
                   return Text(PickSample("7", s.sample("s3"), "精修"));
               })
            << "SampleGone"
            << "samples:s1 s2 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=旧";
        // Another customer's sample is reported the same way as a deleted one.
        QTest::newRow("pick another customer's sample")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("t1"), "精修")); })
            << "SampleGone" << kInitial;
        // The album's existing picks of s1 stay; only the new pick is refused.
        QTest::newRow("pick into an album deleted meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from customerxc where customerid=7 and xcmc='精修'");
                   return Text(PickSample("7", s.sample("s3"), "精修"));
               })
            << "AlbumGone"
            << "samples:s1 s2 s3 t1 | albums:7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=旧";
        // 外景 exists only for customer 8, so for customer 7 it counts as gone.
        QTest::newRow("pick into another customer's album")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("s3"), "外景")); })
            << "AlbumGone" << kInitial;
        // 全部 has no customerxc row and is refused like a missing album; elsewhere it stands for
        // all of the customer's picks.
        QTest::newRow("pick into 全部")
            << Operation([](Studio& s) { return Text(PickSample("7", s.sample("s3"), "全部")); })
            << "AlbumGone" << kInitial;

        // Only one of the two identical rows is removed, leaving a single s1/精修 pick.
        QTest::newRow("remove one of two picks")
            << Operation([](Studio& s) { return Text(RemovePick("7", s.sample("s1"), "精修")); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s2/Ann's "
               "t1/精修 | notes:s1=旧";
        QTest::newRow("remove a pick with a quote")
            << Operation([](Studio& s) { return Text(RemovePick("7", s.sample("s2"), "Ann's")); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "t1/精修 | notes:s1=旧";
        // s3 has no pick in 精修, so the result is false and nothing changes.
        QTest::newRow("remove a pick removed meanwhile")
            << Operation([](Studio& s) { return Text(RemovePick("7", s.sample("s3"), "精修")); })
            << "false" << kInitial;
        // t1's pick is in an album of the same name but belongs to customer 8, so customer 7
        // cannot remove it.
        QTest::newRow("remove another customer's pick")
            << Operation([](Studio& s) { return Text(RemovePick("7", s.sample("t1"), "精修")); })
            << "false" << kInitial;

        // Quote, spaces and non-ASCII text are all stored unchanged.
        QTest::newRow("store a note")
            << Operation(
                   [](Studio& s) { return Text(StoreNote("7", s.sample("s2"), "加急 O'Neil 版")); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=旧 s2=加急 O'Neil 版";
        // Blanks are not trimmed: the stored note is two spaces, not a cleared note.
        QTest::newRow("a note of blanks is stored as typed")
            << Operation([](Studio& s) { return Text(StoreNote("7", s.sample("s1"), "  ")); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=  ";
        // Storing kNotePrompt leaves empty text rather than the prompt, shown as "s1=".
        QTest::newRow("the prompt clears the note")
            << Operation(
                   [](Studio& s) { return Text(StoreNote("7", s.sample("s1"), kNotePrompt)); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=";
        // Empty text gives the same stored empty note as the prompt.
        QTest::newRow("empty text clears the note")
            << Operation([](Studio& s) { return Text(StoreNote("7", s.sample("s1"), "")); })
            << "true"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=";
        // No note can be stored for a missing sample, and the result is false.
        QTest::newRow("a note of a sample deleted meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from photoinfo where id=" + s.id("s3"));
                   return Text(StoreNote("7", s.sample("s3"), "加急"));
               })
            << "false"
            << "samples:s1 s2 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:s1=旧";
        // Customer 7 cannot write a note on customer 8's sample.
        QTest::newRow("a note of another customer's sample")
            << Operation([](Studio& s) { return Text(StoreNote("7", s.sample("t1"), "加急")); })
            << "false" << kInitial;
    }
    // Every row runs through RunRow with the columns from AddColumns.
    void samples() { RunRow(); }

    // Another station deleted customer 7 (only its own row here, so that without the check
    // each operation would go through): nothing is stored, and the operation says why.
    void customerDeletedMeanwhile_data() {
        // Only an operation column: every row must throw, so there is no result to compare.
        QTest::addColumn<Operation>("operation");
        QTest::newRow("delete a sample")
            << Operation([](Studio& s) { return Text(DeleteSample("7", s.sample("s1"))); });
        QTest::newRow("pick") << Operation(
            [](Studio& s) { return Text(PickSample("7", s.sample("s3"), "精修")); });
        QTest::newRow("remove a pick")
            << Operation([](Studio& s) { return Text(RemovePick("7", s.sample("s1"), "精修")); });
        QTest::newRow("store a note")
            << Operation([](Studio& s) { return Text(StoreNote("7", s.sample("s2"), "加急")); });
        // The album operations are covered as well as the sample operations.
        QTest::newRow("add an album")
            << Operation([](Studio&) { return Text(AddAlbum("7", "婚纱")); });
        QTest::newRow("rename an album")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "婚纱")); });
        QTest::newRow("delete an album")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "精修")); });
    }
    void customerDeletedMeanwhile() {
        QFETCH(Operation, operation);
        Studio studio;
        // Only the customer row goes; its samples, albums and picks stay, so the operation's own
        // customer check is the only thing that can stop it.
        studio.elsewhere("delete from customer where customerid=7");
        // Fails if nothing is thrown or if an exception of another type escapes.
        QVERIFY_THROWS_EXCEPTION(customers::CustomerGone, operation(studio));
        // The customer table is not part of State(), so kInitial still matches after the delete
        // above and proves nothing else changed.
        QCOMPARE(studio.State(), kInitial);
        QVERIFY(data::Connection().transaction());
        data::Connection().rollback();
    }

    void albums_data() {
        AddColumns();
        // A new album is appended as a new customerxc row, so it shows last.
        QTest::newRow("add")
            << Operation([](Studio&) { return Text(AddAlbum("7", "婚纱")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/婚纱 | picks:s1/精修 "
               "s1/精修 s2/Ann's t1/精修 | notes:s1=旧";
        // Quote and ampersand are stored as typed.
        QTest::newRow("add a name with a quote and an ampersand")
            << Operation([](Studio&) { return Text(AddAlbum("7", "Tom's & Co")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/Tom's & Co | "
               "picks:s1/精修 s1/精修 s2/Ann's t1/精修 | notes:s1=旧";
        // An exact match of an existing album name of the same customer is refused.
        QTest::newRow("add a name the customer has")
            << Operation([](Studio&) { return Text(AddAlbum("7", "Ann's")); }) << "NameExists"
            << kInitial;
        // 全部 is refused as an existing name even though it has no row.
        QTest::newRow("add 全部") << Operation([](Studio&) { return Text(AddAlbum("7", "全部")); })
                                  << "NameExists" << kInitial;
        // Names are unique only per customer: 外景 exists for 8, yet 7 may add it.
        QTest::newRow("add a name only another customer has")
            << Operation([](Studio&) { return Text(AddAlbum("7", "外景")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/外景 | picks:s1/精修 "
               "s1/精修 s2/Ann's t1/精修 | notes:s1=旧";
        // The name check is case-sensitive, so ann's is accepted next to Ann's.
        QTest::newRow("add a name in other letter case")
            << Operation([](Studio&) { return Text(AddAlbum("7", "ann's")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/ann's | picks:s1/精修 "
               "s1/精修 s2/Ann's t1/精修 | notes:s1=旧";
        // The check runs against what is stored at the time of the call, so the row another
        // station inserted blocks the add and only that one row remains.
        QTest::newRow("add a name another station added meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("insert into customerxc(customerid,xcmc) values(7,'婚纱')");
                   return Text(AddAlbum("7", "婚纱"));
               })
            << "NameExists"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/婚纱 | picks:s1/精修 "
               "s1/精修 s2/Ann's t1/精修 | notes:s1=旧";

        // Renaming also relabels the album's picks, while customer 8's 精修 album and its t1 pick
        // keep the old name.
        QTest::newRow("rename")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "精修相册")); })
            << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修相册 7/Ann's 8/精修 8/外景 | picks:s1/精修相册 "
               "s1/精修相册 s2/Ann's t1/精修 | notes:s1=旧";
        QTest::newRow("rename an album with a quote")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "Ann's", "Bob's")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Bob's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Bob's t1/精修 | notes:s1=旧";
        QTest::newRow("rename to a name the customer has")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "Ann's")); })
            << "NameExists" << kInitial;
        // Renaming to the same name is refused as NameExists, not treated as a no-op Done.
        QTest::newRow("rename to its own name")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "精修")); })
            << "NameExists" << kInitial;
        // Renaming to 全部 gives NameExists, while renaming 全部 itself gives Reserved.
        QTest::newRow("rename to 全部")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "全部")); })
            << "NameExists" << kInitial;
        QTest::newRow("rename 全部")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "全部", "新")); }) << "Reserved"
            << kInitial;
        QTest::newRow("rename to a name only another customer has")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "外景")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/外景 7/Ann's 8/精修 8/外景 | picks:s1/外景 s1/外景 "
               "s2/Ann's t1/精修 | notes:s1=旧";
        // 外景 is not one of customer 7's albums, so the rename reports Gone.
        QTest::newRow("rename an album that is gone")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "外景", "新")); }) << "Gone"
            << kInitial;
        QTest::newRow("rename an album deleted meanwhile")
            << Operation([](Studio& s) {
                   // The quote in Ann's is doubled here because this statement is plain SQL with a
                   // string literal.
                   s.elsewhere("delete from customerxc where customerid=7 and xcmc='Ann''s'");
                   // The album row is gone, so the rename is refused and s2's pick keeps the old
                   // name Ann's.
                   return Text(RenameAlbum("7", "Ann's", "新"));
               })
            << "Gone"
            << "samples:s1 s2 s3 t1 | albums:7/精修 8/精修 8/外景 | picks:s1/精修 s1/精修 s2/Ann's "
               "t1/精修 | notes:s1=旧";
        QTest::newRow("rename to a name another station took meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("insert into customerxc(customerid,xcmc) values(7,'新')");
                   // The name inserted a moment earlier blocks the rename, so both 精修 and 新
                   // remain.
                   return Text(RenameAlbum("7", "精修", "新"));
               })
            << "NameExists"
            << "samples:s1 s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 7/新 | picks:s1/精修 "
               "s1/精修 s2/Ann's t1/精修 | notes:s1=旧";
        // With two 精修 rows for customer 7, both rows and all their picks are renamed.
        QTest::newRow("rename both albums of one name")
            << Operation([](Studio& s) {
                   s.elsewhere("insert into customerxc(customerid,xcmc) values(7,'精修')");
                   return Text(RenameAlbum("7", "精修", "精修相册"));
               })
            << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修相册 7/Ann's 8/精修 8/外景 7/精修相册 | "
               "picks:s1/精修相册 s1/精修相册 s2/Ann's t1/精修 | notes:s1=旧";

        // Deleting an album removes every one of its picks, here both of s1's.
        QTest::newRow("delete with every pick")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "精修")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/Ann's 8/精修 8/外景 | picks:s2/Ann's t1/精修 | "
               "notes:s1=旧";
        QTest::newRow("delete an album with a quote")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "Ann's")); }) << "Done"
            << "samples:s1 s2 s3 t1 | albums:7/精修 8/精修 8/外景 | picks:s1/精修 s1/精修 t1/精修 "
               "| "
               "notes:s1=旧";
        QTest::newRow("delete 全部")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "全部")); }) << "Reserved"
            << kInitial;
        QTest::newRow("delete an album that is gone")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "外景")); }) << "Gone"
            << kInitial;
        // Gone is returned because the album row was already deleted, yet the expected state shows
        // its leftover s2/Ann's pick removed too.
        QTest::newRow("delete an album deleted meanwhile, its picks left")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from customerxc where customerid=7 and xcmc='Ann''s'");
                   return Text(DeleteAlbum("7", "Ann's"));
               })
            << "Gone"
            << "samples:s1 s2 s3 t1 | albums:7/精修 8/精修 8/外景 | picks:s1/精修 s1/精修 t1/精修 "
               "| "
               "notes:s1=旧";

        // 精修 holds s1's two identical picks, so the count is 2.
        QTest::newRow("count an album's picks")
            << Operation([](Studio&) { return QString::number(AlbumPickCount("7", "精修")); })
            << "2" << kInitial;
        // 全部 counts all of customer 7's picks: 2 in 精修 plus 1 in Ann's gives 3, and t1's pick of
        // customer 8 is excluded.
        QTest::newRow("count all the customer's picks")
            << Operation([](Studio&) { return QString::number(AlbumPickCount("7", "全部")); })
            << "3" << kInitial;
        QTest::newRow("count an album with a quote")
            << Operation([](Studio&) { return QString::number(AlbumPickCount("7", "Ann's")); })
            << "1" << kInitial;
        // Customer 8's 外景 has no picks, giving 0.
        QTest::newRow("count an album without picks")
            << Operation([](Studio&) { return QString::number(AlbumPickCount("8", "外景")); })
            << "0" << kInitial;
        // s1's two picks stay in xcphoto, but picks whose sample row is gone are not counted, so
        // only s2's pick remains: 1.
        QTest::newRow("count without the picks of a sample deleted meanwhile")
            << Operation([](Studio& s) {
                   s.elsewhere("delete from photoinfo where id=" + s.id("s1"));
                   return QString::number(AlbumPickCount("7", "全部"));
               })
            << "1"
            << "samples:s2 s3 t1 | albums:7/精修 7/Ann's 8/精修 8/外景 | picks:s1/精修 s1/精修 "
               "s2/Ann's t1/精修 | notes:";
    }
    void albums() { RunRow(); }

    // When the second statement of a change is refused, the first one is undone as well.
    void changesAreWholeOrNothing_data() {
        // Only an operation column: each row must throw data::DbError.
        QTest::addColumn<Operation>("operation");
        // Each of these operations changes xcphoto rows alongside another table, so the triggers
        // below refuse part of each change.
        QTest::newRow("delete a sample")
            << Operation([](Studio& s) { return Text(DeleteSample("7", s.sample("s1"))); });
        QTest::newRow("rename an album")
            << Operation([](Studio&) { return Text(RenameAlbum("7", "精修", "精修相册")); });
        QTest::newRow("delete an album")
            << Operation([](Studio&) { return Text(DeleteAlbum("7", "精修")); });
    }
    void changesAreWholeOrNothing() {
        QFETCH(Operation, operation);
        Studio studio;
        // onServer() selects the PostgreSQL form; otherwise the triggers use SQLite syntax.
        if (studio.onServer()) {
            // PostgreSQL needs a trigger function that raises; one trigger then covers both update
            // and delete.
            data::Execute(
                "create function refuse() returns trigger language plpgsql as "
                "$$ begin raise exception 'refused'; end $$");
            data::Execute(
                "create trigger refuse before update or delete on xcphoto "
                "for each row execute function refuse()");
        } else {
            // SQLite takes one event per trigger, so update and delete each get a trigger whose
            // RAISE(ABORT) fails the statement.
            data::Execute(
                "create trigger refuse_update before update on xcphoto "
                "begin select raise(abort, 'refused'); end");
            data::Execute(
                "create trigger refuse_delete before delete on xcphoto "
                "begin select raise(abort, 'refused'); end");
        }
        // The refusal must reach the caller as data::DbError.
        QVERIFY_THROWS_EXCEPTION(data::DbError, operation(studio));
        // kInitial shows that the statements before the refused one were undone as well.
        QCOMPARE(studio.State(), kInitial);
        // No transaction may be left open after the failure either.
        QVERIFY(data::Connection().transaction());
        data::Connection().rollback();
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestWorkspaceOperations)
#include "test_workspace_operations.moc"
