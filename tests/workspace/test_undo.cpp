// Undo of the customer's last changes: each kind of change taken back to the very rows it
// touched, newest first, refused when another station changed what a step needs, and the
// workspace's views afterwards.

#include <QtTest>
#include <functional>
#include <map>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "support/workspace_fixture.h"
#include "workspace/album_panel.h"
#include "workspace/sample_strip.h"
#include "workspace/sample_viewer.h"
#include "workspace/tfrmfull.h"
#include "workspace/undo_history.h"
#include "workspace/workspace_operations.h"
#include "workspace/workspace_queries.h"

using testing_support::WorkspaceFixture;
using namespace workspace;

namespace {

// The tables that DumpDatabase reads and ExpectSameDatabase compares. A change that touches a
// table outside this list goes unseen by every comparison in these tests.
const QStringList kTables = {"customer", "photoinfo", "customerxc", "xcphoto",
                             "xclib",    "print",     "SysSet",     "usertable"};

// Every row of every table, in key order, with every column (blobs as hex).
using Dump = std::map<QString, QStringList>;
// Each row is read with "select *" and ordered by its first column, so two dumps of the same data
// list rows in the same order. Each row becomes one string of lower-cased "column=value" pairs
// joined by '|'. For example, a row with id 7 and no note reads "id=7|zzyq=NULL" for those two
// columns.
Dump DumpDatabase() {
    Dump dump;
    for (const QString& table : kTables) {
        // Taking the reference creates the entry even when the table has no rows, so
        // ExpectSameDatabase's at() finds every table in both dumps.
        QStringList& rows = dump[table];
        for (const QSqlRecord& row : data::QueryRows("select * from " + table + " order by 1")) {
            QStringList values;
            for (int i = 0; i < row.count(); ++i) {
                const QVariant value = row.value(i);
                // NULL is written as the word NULL, while an empty string leaves nothing after
                // "=". The dump therefore tells a note that was never set apart from one that was
                // cleared. Byte arrays are written as hex, so thumbnail blobs compare as text.
                values << row.fieldName(i).toLower() + "=" +
                              (value.isNull() ? QString("NULL")
                               : value.typeId() == QMetaType::QByteArray
                                   ? QString::fromLatin1(value.toByteArray().toHex())
                                   : value.toString());
            }
            rows << values.join('|');
        }
    }
    return dump;
}

// Table by table, so a failure names the table that differs.
void ExpectSameDatabase(const Dump& actual, const Dump& expected) {
    // The warning names the table before QCOMPARE fails. A failing QCOMPARE only returns from this
    // helper, but the test is still marked as failed.
    for (const QString& table : kTables) {
        if (actual.at(table) != expected.at(table)) qWarning("table %s differs", qPrintable(table));
        QCOMPARE(actual.at(table), expected.at(table));
    }
}

// Customer c with samples s1, s2, s3 (s1 with a note and a thumbnail, s2 without a note),
// the albums 精修 and Ann's, s1 picked twice into 精修 and s2 once into Ann's; customer o,
// of another station's customer, with an album 精修 and a pick in it.
struct Studio : testing_support::RuntimeFixture {
    // The customer ids of c and o, kept as strings so they can be spliced into SQL.
    QString c;
    QString o;
    // Maps the sample names s1, s2, s3 and t1 to their photoinfo row ids.
    std::map<QString, qint64> ids;

    Studio() {
        // AppendRow's return value is used as the new row's id throughout.
        c = QString::number(data::AppendRow("customer", {{"customername", QString("客户")}}));
        o = QString::number(data::AppendRow("customer", {{"customername", QString("别人")}}));
        // The pre-increment gives odrnum values of 10.5, 21 and 31.5 for s1, s2 and s3, so the
        // order values are not whole numbers. The thumbnail is given an explicit length so that
        // its embedded zero byte stays in the blob, and the sample name on the end makes each blob
        // different.
        int order = 0;
        for (const char* name : {"s1", "s2", "s3"})
            ids[name] = data::AppendRow("photoinfo",
                                        {{"customerid", c.toLongLong()},
                                         {"odrnum", 10.5 * ++order},
                                         {"filename", QString("/照片/%1.jpg").arg(name)},
                                         {"photofile", QByteArray("BM\x00\x01thumb", 10) + name}});
        // t1 belongs to customer o and has no thumbnail. Its pick in o's 精修 lets the tests show
        // that changes made to c leave o's rows as they were.
        ids["t1"] = data::AppendRow(
            "photoinfo",
            {{"customerid", o.toLongLong()}, {"odrnum", 1}, {"filename", QString("t1.jpg")}});
        // The doubled quote stores the note 加急 'A', which operationsThatChangeNothingLeaveNoStep
        // stores again as the note s1 already has.
        data::Execute("update photoinfo set zzyq='加急 ''A''' where id=" + id("s1"));
        // Both customers have an album named 精修, so any album operation on c has to be limited to
        // c's rows.
        for (const auto& [customer, album] :
             std::vector<std::pair<QString, QString>>{{c, "精修"}, {c, "Ann's"}, {o, "精修"}})
            data::AppendRow("customerxc", {{"customerid", customer.toLongLong()}, {"xcmc", album}});
        // A package on one album, so an undone deletion must bring it back too.
        data::Execute("update customerxc set tczs=1, jxdj=1250 where customerid=" + c +
                      " and xcmc='精修'");
        // The two picks of s1 into 精修 differ only in their row ids. The "repeated pick" and "pick
        // removed" cases depend on this.
        for (const auto& [sample, album] : std::vector<std::pair<QString, QString>>{
                 {"s1", "精修"}, {"s2", "Ann's"}, {"s1", "精修"}, {"t1", "精修"}})
            data::AppendRow("xcphoto", {{"customerid", (sample == "t1" ? o : c).toLongLong()},
                                        {"photoid", ids[sample]},
                                        {"xcmc", album}});
    }
    // Gives the id as a string for SQL text. at() throws for a name that was never created.
    QString id(const QString& sample) const { return QString::number(ids.at(sample)); }
    // Gives the id as a number for the operations under test.
    qint64 sample(const QString& name) const { return ids.at(name); }
};

// A change through an operation, filling the step.
using Change = std::function<void(Studio&, UndoStep*)>;
// What another station does meanwhile.
using Elsewhere = std::function<void(Studio&)>;

// Each factory captures its arguments by value and returns a change. The change checks the
// operation's own result, so a change that turns out to do nothing fails where it is made rather
// than at the undo.
Change PickOf(const char* sample, const QString& album) {
    return [=](Studio& s, UndoStep* undo) {
        QCOMPARE(PickSample(s.c, s.sample(sample), album, undo), PickResult::Picked);
    };
}
// RemovePick returns false when there was no pick to remove.
Change RemovalOf(const char* sample, const QString& album) {
    return
        [=](Studio& s, UndoStep* undo) { QVERIFY(RemovePick(s.c, s.sample(sample), album, undo)); };
}
Change NoteOf(const char* sample, const QString& text) {
    return
        [=](Studio& s, UndoStep* undo) { QVERIFY(StoreNote(s.c, s.sample(sample), text, undo)); };
}
// Deletes the named sample of customer c and checks that the deletion reports success.
Change DeletionOf(const char* sample) {
    return [=](Studio& s, UndoStep* undo) { QVERIFY(DeleteSample(s.c, s.sample(sample), undo)); };
}
// AlbumChange::Done is the only result accepted. NameExists or Gone would mean the album change
// was refused.
Change AlbumAdding(const QString& name) {
    return
        [=](Studio& s, UndoStep* undo) { QCOMPARE(AddAlbum(s.c, name, undo), AlbumChange::Done); };
}
// Renames one of c's albums and requires Done, so a refused rename fails at this point.
Change AlbumRenaming(const QString& from, const QString& to) {
    return [=](Studio& s, UndoStep* undo) {
        QCOMPARE(RenameAlbum(s.c, from, to, undo), AlbumChange::Done);
    };
}
// Deletes one of c's albums and requires Done, so a missing album fails at this point.
Change AlbumDeletion(const QString& name) {
    return [=](Studio& s, UndoStep* undo) {
        QCOMPARE(DeleteAlbum(s.c, name, undo), AlbumChange::Done);
    };
}

// The ids are known only once a Studio exists, so the placeholders {c}, {s1} and {s2} are filled
// in when the statement runs. No other placeholders are replaced.
Elsewhere Statement(const QString& sqlWithC) {
    return [=](Studio& s) {
        QString sql = sqlWithC;
        sql.replace("{c}", s.c).replace("{s1}", s.id("s1")).replace("{s2}", s.id("s2"));
        data::Execute(sql);
    };
}

// A workspace on a customer of four samples with the album 精修 chosen.
struct Workspace : WorkspaceFixture {
    // The id of the customer this fixture creates and chooses.
    QString id;
    Workspace() {
        // Creates a customer with four samples. The albums are inserted directly afterwards, so
        // creating them leaves no undo step.
        id = addCustomer("撤销", 4);
        data::Execute("insert into customerxc(customerid,xcmc) values(" + id + ",'精修')");
        data::Execute("insert into customerxc(customerid,xcmc) values(" + id + ",'外景')");
        // The customer is chosen before activate because the album tabs are filled from the chosen
        // customer.
        choose(id);
        activate("精修");
    }
    // Finds the album by its tab caption. The captions start with kAllAlbums, as
    // ExpectViewsMatchTheDatabase shows, so the index already counts that tab.
    void activate(const QString& album) {
        const int index = workspace().AlbumCaptions().indexOf(album);
        QVERIFY(index >= 0);
        workspace().albums()->ActivateAlbum(index);
    }
    // Moves the strip to the display number and then shows the sample in its first cell. After
    // this, currentDisplayNumber matches the number passed in.
    void show(int displayNumber) {
        workspace().strip()->SetPosition(displayNumber);
        workspace().ShowSample(1);
    }
    // lblundo shows the message of the last undo, whether it succeeded or was refused.
    QString line() { return control<QLabel>("lblundo")->text(); }
    // The undo button is enabled only while there is a step to take back, as the tests after each
    // final undo check.
    bool undoEnabled() { return control<QWidget>("btnundo")->isEnabled(); }
};

// Every view shows what a fresh reading of the database would show.
void ExpectViewsMatchTheDatabase(Workspace& f) {
    // Each label and list is compared with a fresh query for the current customer and sample.
    app::Tfrmps& w = f.workspace();
    const QString id = w.State().customerId;
    QCOMPARE(w.Label1->text(), ComposeStatistics(id));
    QCOMPARE(w.AlbumCaptions(), QStringList{kAllAlbums} + LoadAlbumNames(id));
    // The strip's maximum is at least 1, so a customer with no samples still expects a maximum of
    // 1.
    QCOMPARE(w.strip()->Maximum(), std::max(1, SampleCount(id)));
    const SampleInfo info =
        LoadSampleInfo(id, w.State().currentSampleId, w.State().customerPhotoPath, {});
    QCOMPARE(f.control<QLabel>("lblyrxc")->text(), info.albumsCaption);
    QCOMPARE(f.control<QLineEdit>("rezzyq")->text(), info.note);
    auto grid = [&] {
        QStringList cells;
        for (int cell = 1; cell <= kAlbumCells; ++cell)
            cells << w.albums()->SampleIdAt(cell) + "/" + w.albums()->AlbumAt(cell);
        return cells;
    };
    auto markers = [&] {
        QList<bool> shown;
        for (int cell = 1; cell <= kStripCells; ++cell)
            shown << f.control<QLabel>("diszt", cell)->isVisible();
        return shown;
    };
    // The album grid and the strip markers are recorded first, then rebuilt from the database by
    // ShowSamplePage and zcsbarChange. A cell left stale by an undo would differ after the
    // rebuild.
    const QStringList cells = grid();
    const QList<bool> marked = markers();
    w.ShowSamplePage(w.strip()->Position(), w.State().currentSampleId);
    w.zcsbarChange();
    QCOMPARE(grid(), cells);
    QCOMPARE(markers(), marked);
}

// Builds a failure message from the widget's class name, tooltip, object name and geometry, which
// QDebug writes into the string.
QString Named(const QWidget* w) {
    QString geometry;
    QDebug(&geometry) << w->geometry();
    return QString::fromLatin1(w->metaObject()->className()) + " " + w->toolTip() + " " +
           w->objectName() + geometry;
}

// Compares geometries in parent coordinates. This holds here because both widgets are direct
// children of the same tool strip.
bool Overlap(const QWidget* a, const QWidget* b) { return a->geometry().intersects(b->geometry()); }

}  // namespace

// Registering the std::function types lets them be QTest data columns read with QFETCH.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Elsewhere)

class TestUndo : public QObject {
    Q_OBJECT

  private slots:
    // ---- without a window ------------------------------------------------------------------

    void eachChangeIsTakenBackToTheSameRows_data() {
        // Each row pairs one change with the message its undo has to show.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("pick") << PickOf("s3", "精修") << "已撤销：入选 精修";
        // s1 already has two picks in 精修, so this adds a third. The undo must remove only that
        // newest row and leave the older two with their ids.
        QTest::newRow("repeated pick, the newest row goes")
            << PickOf("s1", "精修") << "已撤销：入选 精修";
        // s1 has two identical picks, so the dump comparison checks that the one brought back
        // keeps the id it had.
        QTest::newRow("pick removed, with its id")
            << RemovalOf("s1", "精修") << "已撤销：移出 精修";
        // The quotes inside the note have to survive being stored and being restored.
        QTest::newRow("note replaced") << NoteOf("s1", "不要 '修' 脸") << "已撤销：保存备注";
        // Clearing s1's note to an empty string must be undone back to 加急 'A'.
        QTest::newRow("note cleared") << NoteOf("s1", "") << "已撤销：保存备注";
        // s2 never had a note, so the undo must write NULL again. The dump would show an empty
        // string as different from NULL.
        QTest::newRow("first note: NULL again") << NoteOf("s2", "加急") << "已撤销：保存备注";
        // Bringing back s1 must restore its note, its thumbnail blob and both of its picks with
        // their ids.
        QTest::newRow("sample with note, thumbnail and two picks")
            << DeletionOf("s1") << "已撤销：删除样片";
        QTest::newRow("sample without note") << DeletionOf("s2") << "已撤销：删除样片";
        QTest::newRow("album added") << AlbumAdding("外景") << "已撤销：新建相册 外景";
        // The new name contains a quote, and the picks have to follow the album back to its old
        // name.
        QTest::newRow("album renamed with its picks")
            << AlbumRenaming("精修", "It's") << "已撤销：相册改名 精修 → It's";
        // Deleting 精修 also removes its picks and its tczs/jxdj package. The undo must put all of
        // them back.
        QTest::newRow("album deleted with its picks")
            << AlbumDeletion("精修") << "已撤销：删除相册 精修";
        QTest::newRow("album with a quote deleted")
            << AlbumDeletion("Ann's") << "已撤销：删除相册 Ann's";
    }
    // A Studio is built fresh for each data row, so every row starts from the same database.
    void eachChangeIsTakenBackToTheSameRows() {
        QFETCH(Change, change);
        QFETCH(QString, line);
        Studio s;
        const Dump before = DumpDatabase();
        UndoHistory history;
        UndoStep step;
        change(s, &step);
        // Checks that the change altered the database at all. Without this, a change that did
        // nothing would pass the comparison trivially.
        QVERIFY(DumpDatabase() != before);
        history.Record(std::move(step));
        const UndoOutcome outcome = history.UndoLast();
        QVERIFY(outcome.undone);
        QCOMPARE(outcome.message, line);
        // The whole database, not just the changed rows, must equal the dump taken before the
        // change.
        ExpectSameDatabase(DumpDatabase(), before);
        QVERIFY(history.IsEmpty());
        // Once the only step is taken back, a further undo reports kNothingToUndo.
        QCOMPARE(history.UndoLast().message, kNothingToUndo);
    }

    // The nine changes depend on one another. The album 外景 is added, picked into, renamed to 婚纱
    // and then deleted, so each undo only works if the later steps were taken back first.
    void newestFirst() {
        Studio s;
        const std::vector<Change> changes = {
            AlbumAdding("外景"),           PickOf("s2", "外景"), PickOf("s3", "外景"),
            NoteOf("s3", "第一"),          NoteOf("s3", "第二"), RemovalOf("s1", "精修"),
            AlbumRenaming("外景", "婚纱"), DeletionOf("s2"),     AlbumDeletion("婚纱"),
        };
        UndoHistory history;
        std::vector<Dump> before;
        for (const Change& change : changes) {
            // Takes a dump before each change. The k-th undo from the end must bring back the dump
            // taken before the k-th change from the end; for example, the first undo must match
            // the dump taken before the deletion of 婚纱.
            before.push_back(DumpDatabase());
            UndoStep step;
            change(s, &step);
            history.Record(std::move(step));
        }
        QCOMPARE(history.Size(), static_cast<int>(changes.size()));
        while (!before.empty()) {
            const UndoOutcome outcome = history.UndoLast();
            // On failure, the refusal message is shown.
            QVERIFY2(outcome.undone, qPrintable(outcome.message));
            ExpectSameDatabase(DumpDatabase(), before.back());
            before.pop_back();
        }
        QVERIFY(history.IsEmpty());
    }

    // Each call is either refused or stores the value already there. Sharing one step across all
    // of them shows that none of them filled it in.
    void operationsThatChangeNothingLeaveNoStep() {
        Studio s;
        UndoStep step;
        QVERIFY(!RemovePick(s.c, s.sample("s3"), "精修", &step));
        QCOMPARE(DeleteAlbum(s.c, "没有", &step), AlbumChange::Gone);
        QCOMPARE(RenameAlbum(s.c, "精修", "Ann's", &step), AlbumChange::NameExists);
        QCOMPARE(AddAlbum(s.c, "精修", &step), AlbumChange::NameExists);
        QCOMPARE(PickSample(s.c, s.sample("s1"), "没有", &step), PickResult::AlbumGone);
        // s1 already holds this note, so storing it again is no change.
        QVERIFY(StoreNote(s.c, s.sample("s1"), "加急 'A'", &step));   // the note it had
        // s3 has no note, and storing kNotePrompt is treated as storing no note, as the comment
        // beside the call says.
        QVERIFY(StoreNote(s.c, s.sample("s3"), kNotePrompt, &step));  // none, and none again
        QCOMPARE(step.kind, UndoStep::Kind::None);
    }

    void refusedWhenAnotherStationChangedWhatTheStepNeeds_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Elsewhere>("elsewhere");
        QTest::addColumn<QString>("line");
        // This deletes every pick in c's 精修 except s1's, which includes the pick of s3 that the
        // change just made.
        QTest::newRow("pick removed elsewhere")
            << PickOf("s3", "精修")
            << Statement(
                   "delete from xcphoto where customerid={c} and xcmc='精修' and photoid<>{s1}")
            << "无法撤销：这次入选已被移出";
        QTest::newRow("removed pick: its sample deleted elsewhere")
            << RemovalOf("s1", "精修") << Statement("delete from photoinfo where id={s1}")
            << "无法撤销：样片已被删除";
        QTest::newRow("removed pick: its album deleted elsewhere")
            << RemovalOf("s1", "精修")
            << Statement("delete from customerxc where customerid={c} and xcmc='精修'")
            << "无法撤销：相册已被删除或改名";
        QTest::newRow("note changed elsewhere")
            << NoteOf("s2", "加急") << Statement("update photoinfo set zzyq='别的' where id={s2}")
            << "无法撤销：备注已被修改";
        QTest::newRow("note: sample deleted elsewhere")
            << NoteOf("s2", "加急") << Statement("delete from photoinfo where id={s2}")
            << "无法撤销：样片已被删除";
        QTest::newRow("deleted sample: an album of its picks deleted elsewhere")
            << DeletionOf("s1")
            << Statement("delete from customerxc where customerid={c} and xcmc='精修'")
            << "无法撤销：相册已被删除或改名";
        // Taking back the added album would also drop the pick made in it elsewhere, so the undo
        // is refused.
        QTest::newRow("added album: picked into elsewhere")
            << AlbumAdding("外景")
            << Statement("insert into xcphoto(customerid,photoid,xcmc) values({c},{s2},'外景')")
            << "无法撤销：相册中已有入选的样片";
        QTest::newRow("added album: renamed elsewhere")
            << AlbumAdding("外景")
            << Statement("update customerxc set xcmc='婚纱' where customerid={c} and xcmc='外景'")
            << "无法撤销：相册已被删除或改名";
        QTest::newRow("renamed album: old name taken elsewhere")
            << AlbumRenaming("精修", "婚纱")
            << Statement("insert into customerxc(customerid,xcmc) values({c},'精修')")
            << "无法撤销：相册名已被使用";
        QTest::newRow("deleted album: name taken elsewhere")
            << AlbumDeletion("精修")
            << Statement("insert into customerxc(customerid,xcmc) values({c},'精修')")
            << "无法撤销：相册名已被使用";
        // The album and its picks are written before the missing sample shows.
        QTest::newRow("deleted album: a picked sample deleted elsewhere")
            << AlbumDeletion("精修") << Statement("delete from photoinfo where id={s1}")
            << "无法撤销：样片已被删除";
    }
    // A note step on s3 is recorded first, so the test can show what happens to the history after
    // a refusal.
    void refusedWhenAnotherStationChangedWhatTheStepNeeds() {
        QFETCH(Change, change);
        QFETCH(Elsewhere, elsewhere);
        QFETCH(QString, line);
        Studio s;
        UndoHistory history;
        for (const Change& first : {NoteOf("s3", "先"), change}) {
            UndoStep step;
            first(s, &step);
            history.Record(std::move(step));
        }
        elsewhere(s);
        // The dump is taken after the other station's change. A refused undo must leave the
        // database exactly as it was then.
        const Dump meanwhile = DumpDatabase();
        const UndoOutcome outcome = history.UndoLast();
        QVERIFY(!outcome.undone);
        QCOMPARE(outcome.message, line);
        ExpectSameDatabase(DumpDatabase(), meanwhile);
        // The refused step is dropped: the next undo takes the step before it.
        QCOMPARE(history.Size(), 1);
        QVERIFY(history.UndoLast().undone);
        // The earlier step took back s3's note, which leaves it as it was before that step: empty
        // as LookupValue reads it.
        QCOMPARE(data::LookupValue("photoinfo", "zzyq", "id=" + s.id("s3")), QString());
    }

    // Rows of a customer another station deleted are not brought back: the undo says why
    // and keeps the step.
    void customerDeletedElsewhereIsNotBroughtBack() {
        Studio s;
        UndoHistory history;
        UndoStep step;
        // The step deletes s3. Deleting customer c afterwards removes everything the step would
        // restore rows into.
        DeletionOf("s3")(s, &step);
        history.Record(std::move(step));
        customers::DeleteCustomer(s.c.toLongLong());
        const Dump meanwhile = DumpDatabase();
        // Here the refusal comes as a CustomerGone exception from UndoLast rather than as an
        // outcome with a message.
        QVERIFY_THROWS_EXCEPTION(customers::CustomerGone, history.UndoLast());
        ExpectSameDatabase(DumpDatabase(), meanwhile);
        QCOMPARE(history.Size(), 1);
    }

    // ---- in the workspace ------------------------------------------------------------------

    void pickTakenBackShowsThePickedSampleAgain() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        QVERIFY(!f.undoEnabled());
        f.show(2);
        // The pick steps on to the next sample, so the sample being picked is noted first.
        const qint64 picked = w.State().currentSampleId;
        const Dump before = DumpDatabase();
        w.SpeedButton1Click();
        QCOMPARE(f.currentDisplayNumber(), 3);  // the pick steps on
        QVERIFY(f.undoEnabled());
        // Taking back the pick returns to the picked sample and its album, not to the sample the
        // strip had stepped on to.
        w.btnundoClick();
        QCOMPARE(f.line(), QString("已撤销：入选 精修"));
        ExpectSameDatabase(DumpDatabase(), before);
        QCOMPARE(w.State().currentSampleId, picked);
        QCOMPARE(w.State().currentAlbum, QString("精修"));
        ExpectViewsMatchTheDatabase(f);
        QVERIFY(!f.undoEnabled());
        w.btnundoClick();
        QCOMPARE(f.line(), kNothingToUndo);
    }

    void albumChangesTakenBackInTheTabs() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        f.show(1);
        // Because each pick steps on, these two clicks pick the samples with display numbers 1 and
        // 2 into 精修.
        w.SpeedButton1Click();
        w.SpeedButton1Click();
        const Dump picked = DumpDatabase();
        const QStringList tabs = w.AlbumCaptions();
        f.control<QLineEdit>("teaddzctype")->setText("婚纱");
        // With 婚纱 typed in, this click renames the active album 精修 to 婚纱, as the later undo of
        // "the rename" shows.
        w.Image7Click();
        QCOMPARE(w.State().currentAlbum, QString("婚纱"));
        w.Image4Click();  // the question answered Yes
        QVERIFY(!w.AlbumCaptions().contains("婚纱"));

        w.btnundoClick();  // the deletion
        QCOMPARE(f.line(), QString("已撤销：删除相册 婚纱"));
        QCOMPARE(w.State().currentAlbum, QString("婚纱"));
        // The restored album must be the active tab, not only present in the list.
        QCOMPARE(w.albums()->AlbumCaption(w.albums()->ActiveAlbum()), QString("婚纱"));
        ExpectViewsMatchTheDatabase(f);
        w.btnundoClick();  // the rename
        QCOMPARE(w.AlbumCaptions(), tabs);
        QCOMPARE(w.State().currentAlbum, QString("精修"));
        // Both album changes are taken back together with the two picks made beforehand, so the
        // database matches the state right after picking.
        ExpectSameDatabase(DumpDatabase(), picked);
        ExpectViewsMatchTheDatabase(f);
    }

    void deletedSampleComesBackIntoTheStrip() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        f.show(2);
        // The pick steps on to display 3, so show(2) goes back to the sample that was picked.
        w.SpeedButton1Click();
        f.show(2);
        const qint64 sample = w.State().currentSampleId;
        f.control<QLineEdit>("rezzyq")->setText("加急");
        // Stores the typed note, so the deleted sample has a note and a pick that its undo must
        // bring back.
        w.SpeedButton5Click();
        const Dump before = DumpDatabase();
        w.delphotoClick();
        // The strip goes from 4 samples down to 3.
        QCOMPARE(w.strip()->Maximum(), 3);
        w.btnundoClick();
        QCOMPARE(f.line(), QString("已撤销：删除样片"));
        ExpectSameDatabase(DumpDatabase(), before);
        QCOMPARE(w.State().currentSampleId, sample);
        // The sample comes back at its old place in the strip.
        QCOMPARE(f.currentDisplayNumber(), 2);
        ExpectViewsMatchTheDatabase(f);
        QCOMPARE(f.control<QLineEdit>("rezzyq")->text(), QString("加急"));
    }

    // After an undo the strip shows the page of the sample brought back, as any step to a
    // sample does, wherever the strip was paged to meanwhile.
    void theStripReturnsToTheRestoredSample_data() {
        QTest::addColumn<QString>("change");  // done on the sample with display number 5
        QTest::addColumn<int>("pagedTo");     // where the strip was moved to afterwards
        // Four changes times three strip positions make 12 rows, named for example "pick, strip at
        // 20".
        for (const char* change : {"pick", "note", "removal", "deletion"})
            for (int pagedTo : {1, 20, 29})
                QTest::addRow("%s, strip at %d", change, pagedTo) << change << pagedTo;
    }
    void theStripReturnsToTheRestoredSample() {
        QFETCH(QString, change);
        QFETCH(int, pagedTo);
        WorkspaceFixture f;
        app::Tfrmps& w = f.workspace();
        const QString id = f.addCustomer("翻页", 30);
        data::Execute("insert into customerxc(customerid,xcmc) values(" + id + ",'精修')");
        f.choose(id);
        const int album = w.AlbumCaptions().indexOf("精修");
        w.albums()->ActivateAlbum(album);
        // The sample at display number 5, which every change in this test is made on.
        const qint64 sample = f.sampleAt(id, 5);
        w.strip()->SetPosition(5);
        w.ShowSample(1);
        if (change == "pick") {
            w.SpeedButton1Click();
        } else if (change == "note") {
            f.control<QLineEdit>("rezzyq")->setText("加急");
            w.SpeedButton5Click();
        } else if (change == "removal") {
            // The pick is inserted directly, so only RemovePick leaves a step. rpczctypelistChange
            // reloads the grid, putting this sample in cell 1.
            f.pick(id, sample, "精修");
            w.rpczctypelistChange();
            QCOMPARE(w.albums()->SampleIdAt(1), QString::number(sample));
            w.RemovePick(1);
        } else {
            w.delphotoClick();
        }
        w.strip()->SetPosition(pagedTo);
        w.ShowSample(1);
        // Ensures the strip really was moved away, so the check that follows means something.
        QVERIFY(w.State().currentSampleId != sample);
        w.btnundoClick();
        const QString line = f.control<QLabel>("lblundo")->text();
        QVERIFY2(line.startsWith("已撤销"), qPrintable(line));
        QCOMPARE(w.State().currentSampleId, sample);
        QStringList page;
        for (int cell = 1; cell <= kStripCells; ++cell) page << w.strip()->SampleIdAt(cell);
        QVERIFY2(page.contains(QString::number(sample)), qPrintable(page.join(' ')));
        // The undo must page the strip back to show display number 5, from any of the positions 1,
        // 20 or 29.
        QCOMPARE(f.currentDisplayNumber(), 5);
    }

    // The album grid, scrolled down to the picks worked on, stays there after an undo: the
    // pick taken back comes back into sight where it was.
    void theAlbumGridStaysAtThePickBroughtBack() {
        WorkspaceFixture f;
        app::Tfrmps& w = f.workspace();
        const QString id = f.addCustomer("相册翻页", 30);
        data::Execute("insert into customerxc(customerid,xcmc) values(" + id + ",'精修')");
        // Samples 1 to 25 are each picked once into 精修 directly, so none of these picks leaves an
        // undo step.
        for (int n = 1; n <= 25; ++n) f.pick(id, f.sampleAt(id, n), "精修");
        f.choose(id);
        w.albums()->ActivateAlbum(w.AlbumCaptions().indexOf("精修"));
        // Scrolls the grid so that sample 22's pick is visible and sample 1's is not, as the next
        // checks confirm.
        w.albums()->SetScroll(25, 5);
        w.zcsbarChange();
        auto grid = [&] {
            QStringList cells;
            for (int cell = 1; cell <= kAlbumCells; ++cell) cells << w.albums()->SampleIdAt(cell);
            return cells;
        };
        const QString removed = QString::number(f.sampleAt(id, 22));
        QVERIFY(grid().contains(removed));
        QVERIFY(!grid().contains(QString::number(f.sampleAt(id, 1))));
        // Grid cells are counted from 1, so the list index is increased by 1.
        w.RemovePick(grid().indexOf(removed) + 1);
        QVERIFY(!grid().contains(removed));
        w.btnundoClick();
        QCOMPARE(f.control<QLabel>("lblundo")->text(), QString("已撤销：移出 精修"));
        QVERIFY2(grid().contains(removed), qPrintable(grid().join(' ')));
        QCOMPARE(w.State().currentSampleId, removed.toLongLong());
    }

    void aNoteTypedAndNotSavedIsTheNewestChange() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        f.show(1);
        f.control<QLineEdit>("rezzyq")->setText("第一");
        w.SpeedButton5Click();
        f.control<QLineEdit>("rezzyq")->setText("第二");
        // The unsaved 第二 counts as the newest change. Taking it back restores the stored 第一
        // without touching the database.
        w.btnundoClick();
        QCOMPARE(f.control<QLineEdit>("rezzyq")->text(), QString("第一"));
        w.btnundoClick();
        QCOMPARE(f.control<QLineEdit>("rezzyq")->text(), QString());
        QVERIFY(data::LookupValue("photoinfo", "zzyq",
                                  "id=" + QString::number(w.State().currentSampleId))
                    .isEmpty());
        // The unsaved typing left no step behind, so once the save is taken back, nothing is left
        // to undo.
        QVERIFY(!f.undoEnabled());
    }

    // Ctrl+Z in the note box takes back typing to the stored note and never past it; with
    // nothing left to take back there, it is the workspace's undo: the box never shows a
    // note that the next step would store over the saved one.
    void ctrlZInTheNoteBoxStopsAtTheStoredNote() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        w.activateWindow();
        // The key clicks only reach the focused box while the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        f.show(1);
        const QString sample = QString::number(w.State().currentSampleId);
        auto* box = f.control<QLineEdit>("rezzyq");
        auto stored = [&] { return data::LookupValue("photoinfo", "zzyq", "id=" + sample); };
        auto ctrlZ = [&] { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); };
        box->setFocus();
        QTest::keyClicks(box, "abc");
        f.show(2);
        // Moving to another sample stores the typed text as a note with its own undo step, so abc
        // is in the database before Q is typed.
        f.show(1);  // stepping away stored it
        QCOMPARE(box->text(), QString("abc"));
        box->setFocus();
        // Moves the cursor to the end without selecting, so the typed Q is appended after abc.
        box->end(false);
        QTest::keyClicks(box, "Q");
        w.SpeedButton5Click();
        QCOMPARE(stored(), QString("abcQ"));
        // The r is typed but not stored. The first Ctrl+Z has only this typing to take back.
        QTest::keyClicks(box, "r");

        ctrlZ();  // the typing
        QCOMPARE(box->text(), QString("abcQ"));
        ctrlZ();  // nothing typed left: the save of abcQ
        QCOMPARE(f.line(), QString("已撤销：保存备注"));
        QCOMPARE(stored(), QString("abc"));
        QCOMPARE(box->text(), QString("abc"));
        ctrlZ();  // the note stored by the step
        QCOMPARE(stored(), QString());
        QCOMPARE(box->text(), QString());
        QVERIFY(!f.undoEnabled());
        ctrlZ();
        QCOMPARE(f.line(), kNothingToUndo);
        // Moving away from sample 1 must not store the box's contents over the note that was taken
        // back.
        f.show(2);
        QCOMPARE(stored(), QString());

        // A note typed and saved in one go: Ctrl+Z takes back the save, not only the typing.
        f.show(1);
        box->setFocus();
        QTest::keyClicks(box, "rush");
        w.SpeedButton5Click();
        ctrlZ();
        QCOMPARE(f.line(), QString("已撤销：保存备注"));
        QCOMPARE(box->text(), QString());
        QCOMPARE(stored(), QString());

        // In the empty box, Ctrl+Z takes back the workspace's last change.
        w.SpeedButton1Click();
        f.show(1);
        box->setFocus();
        ctrlZ();
        QCOMPARE(f.line(), QString("已撤销：入选 精修"));
        // The workspace customer starts with no picks, so after undoing the pick, none are left.
        QCOMPARE(data::LookupValue("xcphoto", "count(*)", "customerid=" + f.id), QString("0"));
    }

    void switchingCustomerForgetsTheSteps() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        // Creating the other customer here leaves the chosen customer and its steps as they were.
        const QString other = f.addCustomer("别人", 2);
        f.show(1);
        w.SpeedButton1Click();
        // Choosing the same customer again is no switch.
        f.choose(f.id);
        QVERIFY(f.undoEnabled());
        // Switching to the other customer empties the history.
        f.choose(other);
        QVERIFY(!f.undoEnabled());
        const Dump before = DumpDatabase();
        w.btnundoClick();
        QCOMPARE(f.line(), kNothingToUndo);
        ExpectSameDatabase(DumpDatabase(), before);
    }

    void refusalIsShownAndTheViewsFollowTheDatabase() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        f.show(1);
        w.SpeedButton1Click();
        // Another station deletes the album with the pick.
        data::Execute("delete from xcphoto where customerid=" + f.id);
        // The album itself is deleted as well, so the view has to leave 精修.
        data::Execute("delete from customerxc where customerid=" + f.id + " and xcmc='精修'");
        w.btnundoClick();
        QCOMPARE(f.line(), QString("无法撤销：这次入选已被移出"));
        QVERIFY(!f.undoEnabled());
        // With 精修 gone, the workspace falls back to the all-albums view.
        QCOMPARE(w.State().currentAlbum, kAllAlbums);
        ExpectViewsMatchTheDatabase(f);
    }

    void ctrlZInTheFullScreenViewer() {
        Workspace f;
        app::Tfrmps& w = f.workspace();
        TFrmfull viewer;
        // The viewer is registered before it is shown, so its Ctrl+Z reaches the workspace's undo.
        w.SetFullScreenViewer(&viewer);
        f.show(1);
        f.control<QLineEdit>("teaddzctype")->setText("外景2");
        // With 外景2 typed in, this click adds the album, as the undo message below confirms.
        w.Image28Click();
        viewer.ShowOver(&w);
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        auto* choice = viewer.findChild<QComboBox*>();
        QVERIFY(choice);
        QVERIFY(choice->findText("外景2") >= 0);
        // Ctrl+Z is sent to whichever of the viewer's widgets has focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.line(), QString("已撤销：新建相册 外景2"));
        QCOMPARE(choice->findText("外景2"), -1);
        // Once the undone album is removed from the list, the viewer's choice resets to the first
        // entry.
        QCOMPARE(choice->currentIndex(), 0);
        QVERIFY(!w.AlbumCaptions().contains("外景2"));
    }

    void theButtonFitsTheToolStrip_data() {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1366x768") << QSize(1366, 768);
        // These are logical screen sizes. For example, 1366x768 at 125% is 1092.8 by 614.4,
        // rounded to 1093 by 614.
        QTest::newRow("1920x1080 at 150%") << QSize(1280, 720);
        QTest::newRow("1366x768 at 125%") << QSize(1093, 614);
    }
    void theButtonFitsTheToolStrip() {
        QFETCH(QSize, screen);
        Workspace f;
        // Resizing to half size first forces a new layout even if the window already had the full
        // size.
        f.workspace().resize(screen / 2);  // a new size lays the window out again
        f.workspace().resize(screen);
        QCoreApplication::processEvents();
        auto* undo = f.control<QWidget>("btnundo");
        const QWidget* strip = undo->parentWidget();
        // The undo button must lie entirely inside its parent tool strip.
        QVERIFY(strip->rect().contains(undo->geometry()));
        // Only direct children of the strip are compared, so their geometries share one coordinate
        // system. Hidden widgets are skipped.
        const QList<QWidget*> tools = strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* a : tools) {
            if (!a->isVisible()) continue;
            for (const QWidget* b : tools)
                if (a != b && b->isVisible())
                    QVERIFY2(!Overlap(a, b), qPrintable(Named(a) + " over " + Named(b)));
        }
    }
};

// The moc output is included here because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUndo)
#include "test_undo.moc"
