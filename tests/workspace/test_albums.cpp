// Album tabs, the album grid and picking samples into albums.

#include <QtTest>

#include "customers/album_packages.h"
#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "settings/system_settings.h"
#include "support/workspace_fixture.h"
#include "widgets/handler_guard.h"
#include "workspace/album_panel.h"
#include "workspace/sample_strip.h"
#include "workspace/sample_viewer.h"
#include "workspace/workspace_queries.h"

using testing_support::WorkspaceFixture;
using widgets::Answer;

namespace {

// The message the workspace shows when a typed album name is already taken. The tests expect it
// also for the reserved tab name 全部, and for a name that another station added unseen.
const QString kDuplicate = "该分类名称已经存在,请重新输入!";

// Plain album names in tab order. Package counts ("精修相册 0/2") and the doubled ampersand of the tab
// text are not part of them, so indexOf by bare name works here even where tabText differs.
QStringList Tabs(WorkspaceFixture& f) { return f.workspace().AlbumCaptions(); }

// QVERIFY and QCOMPARE in a helper return only from the helper. A failed lookup is recorded, but
// the calling test goes on. After activation the workspace's current album must be the named one.
void Activate(WorkspaceFixture& f, const QString& album) {
    const int index = Tabs(f).indexOf(album);
    QVERIFY(index >= 0);
    f.workspace().albums()->ActivateAlbum(index);
    QCOMPARE(f.workspace().State().currentAlbum, album);
}

// Types into the album name box and presses the add button. The workspace trims what is typed, so
// " 婚纱 " is added as 婚纱 and "  精修相册 " counts as a duplicate.
void AddAlbum(WorkspaceFixture& f, const QString& typed) {
    f.control<QLineEdit>("teaddzctype")->setText(typed);
    f.workspace().Image28Click();
}

// The album grid's filled cells as "display number of the pick's sample/album".
QStringList Grid(WorkspaceFixture& f) {
    // Walks cells 1..kAlbumCells and skips cells with no sample id. The display number is worked
    // out from the customer and the stored sample id. For example, the first sample picked into
    // "Tom's & Co" reads "1/Tom's & Co".
    QStringList cells;
    const auto& panel = *f.workspace().albums();
    for (int cell = 1; cell <= workspace::kAlbumCells; ++cell) {
        if (panel.SampleIdAt(cell).isEmpty()) continue;
        cells << QString::number(workspace::DisplayNumberOf(f.workspace().State().customerId,
                                                            panel.SampleIdAt(cell).toLongLong())) +
                     "/" + panel.AlbumAt(cell);
    }
    return cells;
}

// Cells whose frame background is pure blue are the highlighted ones. The list is 1-based to match
// the spzc controls, so a highlight on the fifth frame reads as 5.
QList<int> BlueCells(WorkspaceFixture& f) {
    QList<int> blue;
    for (int i = 0; i < workspace::kAlbumCells; ++i)
        if (f.control<QFrame>("spzc", i + 1)->palette().color(QPalette::Window) ==
            QColor(0, 0, 255))
            blue << i + 1;
    return blue;
}

// The condition is raw SQL, so callers quote text themselves and double any single quote, as in
// 'Tom''s & Co'.
int Picks(const QString& condition) {
    return data::LookupValue("xcphoto", "count(*)", condition).toInt();
}

// Puts the strip at the display number and shows its first cell large. The sample shown is then
// that number: ShowNumber(f, 2) makes currentDisplayNumber 2.
void ShowNumber(WorkspaceFixture& f, int displayNumber) {
    f.workspace().strip()->SetPosition(displayNumber);
    f.workspace().ShowSample(1);
}

// Every view of the picks shows what a fresh reading of the database would show.
void ExpectViewsMatchTheDatabase(WorkspaceFixture& f) {
    // Compares every view with a fresh reading. The statistics line and the albums caption and
    // hint are recomputed from the database. Strip markers and grid are captured first, then
    // redrawn from the database, and compared. Capturing after the redraw would compare the redraw
    // with itself.
    app::Tfrmps& w = f.workspace();
    const QString id = w.State().customerId;
    QCOMPARE(w.Label1->text(), workspace::ComposeStatistics(id));
    const workspace::SampleInfo info =
        workspace::LoadSampleInfo(id, w.State().currentSampleId, w.State().customerPhotoPath, {});
    QCOMPARE(f.control<QLabel>("lblyrxc")->text(), info.albumsCaption);
    QCOMPARE(f.control<QLabel>("lblyrxc")->toolTip(), info.albumsHint);
    // One flag per strip cell: whether its diszt marker is visible.
    auto stripMarkers = [&f] {
        QList<bool> shown;
        for (int cell = 1; cell <= workspace::kStripCells; ++cell)
            shown << f.control<QLabel>("diszt", cell)->isVisible();
        return shown;
    };
    const QList<bool> markers = stripMarkers();
    const QStringList grid = Grid(f);
    // Rebuilds the strip page at the same position and sample. zcsbarChange then redraws the grid,
    // so the second reading comes from the database and not from whatever the change left on
    // screen.
    w.ShowSamplePage(w.strip()->Position(), w.State().currentSampleId);
    w.zcsbarChange();
    const QList<bool> freshMarkers = stripMarkers();
    QCOMPARE(markers, freshMarkers);
    QCOMPARE(grid, Grid(f));
}

// Rows of every table that belong to the customer.
int RowsOf(const QString& customerId) {
    int rows = 0;
    for (const char* table : {"customer", "photoinfo", "customerxc", "xcphoto"})
        rows += data::LookupValue(table, "count(*)", "customerid=" + customerId).toInt();
    return rows;
}

// The combo box's entries in order, including any not shown as current.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// A click on the workspace, as its part's signal reaches the window.
using Click = std::function<void(app::Tfrmps&)>;

}  // namespace

// The metatype lets QTest data columns hold a Click, so the data-driven tests can pass a lambda
// per row.
Q_DECLARE_METATYPE(Click)

class TestAlbums : public QObject {
    Q_OBJECT

  private slots:
    void addingRefusesDuplicatesAndReservedName() {
        WorkspaceFixture f;
        // The number is the customer's sample count. A new customer starts with the tabs 全部, 精修相册,
        // 放大摆台 and 电子相册.
        const QString id = f.addCustomer("相册", 2);
        f.choose(id);
        const QStringList before = Tabs(f);
        // Both are refused as duplicates: 全部 as the reserved tab, and the second after trimming.
        AddAlbum(f, "全部");
        AddAlbum(f, "  精修相册 ");
        QCOMPARE(f.dialogs().Texts(), (QStringList{kDuplicate, kDuplicate}));
        // A name that is only spaces trims to empty and adds no tab.
        AddAlbum(f, "   ");
        QCOMPARE(Tabs(f), before);
        AddAlbum(f, " 婚纱 ");
        // The new album is appended as the last tab and becomes the current album.
        QCOMPARE(Tabs(f), before + QStringList{"婚纱"});
        QCOMPARE(f.workspace().State().currentAlbum, QString("婚纱"));
        // With no picks the grid's scroll range is still 0..1, not 0..0.
        QCOMPARE(f.workspace().albums()->ScrollMaximum(), 1);  // an empty album: range 0..1
        QCOMPARE(Grid(f), QStringList{});
    }

    void albumWithAQuoteThroughItsWholeLife() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("引号", 3);
        const QString other = f.addCustomer("别人", 1);
        f.choose(id);
        AddAlbum(f, "Tom's & Co");
        // QTabBar reads a single & as a mnemonic marker, so the tab text doubles it while the
        // album name keeps one.
        QCOMPARE(f.control<QTabBar>("rpczctypelist")->tabText(Tabs(f).size() - 1),
                 QString("Tom's && Co"));
        Activate(f, "全部");
        Activate(f, "Tom's & Co");
        // Picks the shown sample into the active album. The stored name keeps the quote, which the
        // condition below must double.
        f.workspace().SpeedButton1Click();
        QCOMPARE(Picks("customerid=" + id + " and xcmc='Tom''s & Co'"), 1);
        QCOMPARE(Grid(f), QStringList{"1/Tom's & Co"});
        f.control<QLineEdit>("teaddzctype")->setText("Ann's");
        // Renaming the active album to the box text also renames its picks, so the pick is now
        // found under the new name.
        f.workspace().Image7Click();
        QCOMPARE(f.dialogs().Texts().last(), QString("修改成功"));
        QCOMPARE(Picks("customerid=" + id + " and xcmc='Ann''s'"), 1);
        QCOMPARE(f.workspace().State().currentAlbum, QString("Ann's"));
        // An album of the same name of another customer stays when this one is deleted.
        data::Execute("insert into customerxc(customerid,xcmc) values(" + other + ",'Ann''s')");
        f.pick(other, f.sampleAt(other, 1), "Ann's");
        // Deleting is scoped to this customer. The other customer's album row and pick must
        // survive, and the workspace falls back to 全部.
        f.workspace().Image4Click();
        QVERIFY(!Tabs(f).contains("Ann's"));
        QCOMPARE(Picks("customerid=" + id), 0);
        QCOMPARE(Picks("customerid=" + other + " and xcmc='Ann''s'"), 1);
        QCOMPARE(data::LookupValue("customerxc", "count(*)",
                                   "customerid=" + other + " and xcmc='Ann''s'"),
                 QString("1"));
        QCOMPARE(f.workspace().State().currentAlbum, QString("全部"));
    }

    void renameRefusals() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("改名", 1);
        f.choose(id);
        Activate(f, "精修相册");
        // Activating a tab fills the box with its name, so renaming without typing clashes with
        // the album itself.
        f.workspace().Image7Click();  // the box holds the tab's own name
        QCOMPARE(f.dialogs().Texts(), QStringList{kDuplicate});
        Activate(f, "全部");
        f.control<QLineEdit>("teaddzctype")->setText("新名字");
        f.workspace().Image7Click();
        // The 全部 tab cannot be renamed.
        QCOMPARE(f.dialogs().Texts().last(), QString("此相册不允许修改"));
        f.control<QLineEdit>("teaddzctype")->setText("放大摆台");
        f.workspace().Image7Click();
        // Renaming onto another existing album is refused with the duplicate message.
        QCOMPARE(f.dialogs().Texts().last(), kDuplicate);
        QVERIFY(data::Connection().transaction());  // no transaction was left open
        // Rolls back the test's own transaction, so the following steps run outside it.
        data::Connection().rollback();
        // Delete on the 全部 tab asks the user to switch to an album first.
        f.workspace().Image4Click();
        QCOMPARE(f.dialogs().Texts().last(), QString("请切换到要删除的相册!"));
    }

    void deleteAsksAndTakesEveryPick() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("删相册", 3);
        // Two picks of the same sample into one album are stored as separate rows.
        f.pick(id, f.sampleAt(id, 1), "精修相册");
        f.pick(id, f.sampleAt(id, 1), "精修相册");
        f.pick(id, f.sampleAt(id, 2), "放大摆台");
        f.choose(id);
        Activate(f, "精修相册");
        // One answer is taken per question. No and a closed question both keep the album; only the
        // third click, answered Yes, deletes it.
        f.dialogs().answers = {Answer::No, Answer::Closed, Answer::Yes};
        f.workspace().Image4Click();
        f.workspace().Image4Click();
        QCOMPARE(Picks("customerid=" + id), 3);
        QVERIFY(Tabs(f).contains("精修相册"));
        f.workspace().Image4Click();
        // All picks of the album go, both repeats included; only the 放大摆台 pick is left.
        QCOMPARE(Picks("customerid=" + id), 1);
        QCOMPARE(Tabs(f), (QStringList{"全部", "放大摆台", "电子相册"}));
        // The statistics line ends with the total number of picks.
        QVERIFY(f.workspace().Label1->text().endsWith("共:1"));
        QCOMPARE(Grid(f), QStringList{"2/放大摆台"});
    }

    void buttonsDoNothingWithoutACustomer() {
        WorkspaceFixture f;
        // No customer is chosen, so add, rename and delete must neither change anything nor show a
        // message.
        f.control<QLineEdit>("teaddzctype")->setText("新相册");
        f.workspace().Image28Click();
        f.workspace().Image7Click();
        f.workspace().Image4Click();
        QVERIFY(f.dialogs().shown.empty());
        QCOMPARE(Tabs(f), QStringList{"全部"});
        // The pick button checks the active tab before anything else, so its message appears even
        // without a customer.
        f.workspace().SpeedButton1Click();  // the "全部" tab is active
        QCOMPARE(f.dialogs().Texts(), QStringList{"请切换到要添加本样片的相册!"});
        QCOMPARE(Picks("1=1"), 0);
    }

    void pickingScrollsToTheAlbumsEnd() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("选片", 12);
        f.choose(id);
        Activate(f, "精修相册");
        // Each pick moves on to the next sample, so three clicks pick samples 1, 2 and 3.
        for (int i = 1; i <= 3; ++i) f.workspace().SpeedButton1Click();
        QCOMPARE(Grid(f), (QStringList{"1/精修相册", "2/精修相册", "3/精修相册"}));
        QCOMPARE(BlueCells(f), QList<int>{3});
        QCOMPARE(f.currentDisplayNumber(), 4);  // moved on to the next sample
        // Ten picks scroll the grid to the album's end. The last five fill the cells, and the
        // newest sits in cell 5 highlighted, while the strip moves to sample 11.
        for (int i = 4; i <= 10; ++i) f.workspace().SpeedButton1Click();
        QCOMPARE(Grid(f), (QStringList{"6/精修相册", "7/精修相册", "8/精修相册", "9/精修相册",
                                       "10/精修相册"}));
        QCOMPARE(BlueCells(f), QList<int>{5});
        QCOMPARE(f.workspace().strip()->Position(), 11);
        QVERIFY(f.workspace().Label1->text().endsWith("精修相册:10     共:10"));
        // The arrows page one pick at a time towards the first.
        f.workspace().scrarr3Click();
        QCOMPARE(Grid(f).first(), QString("5/精修相册"));
        f.workspace().scrarr4Click();
        QCOMPARE(Grid(f).first(), QString("6/精修相册"));
    }

    void repeatPickIsAskedAndStoredAsItsOwnCell() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("重复", 3);
        f.choose(id);
        Activate(f, "精修相册");
        f.workspace().SpeedButton1Click();
        // Steps back to sample 1, so the next pick repeats it and raises the question.
        f.workspace().Image24Click();
        // Answering No stores nothing and stays on the same sample.
        f.dialogs().answers = {Answer::No};
        f.workspace().SpeedButton1Click();
        QCOMPARE(f.dialogs().Texts("question"),
                 QStringList{"本照片已经入选相册精修相册中，确定要重复入选吗?"});
        QCOMPARE(Picks("customerid=" + id), 1);
        QCOMPARE(f.currentDisplayNumber(), 1);
        f.dialogs().answers = {Answer::Closed};  // closing the question goes on
        f.workspace().SpeedButton1Click();
        QCOMPARE(Picks("customerid=" + id), 2);
        QCOMPARE(Grid(f), (QStringList{"1/精修相册", "1/精修相册"}));
        // Each repeat has its own cell, and both cells of the shown sample are highlighted.
        QCOMPARE(BlueCells(f), (QList<int>{1, 2}));
        // Three samples, one distinct sample picked, and two picks in the album.
        QVERIFY(f.workspace().Label1->text().startsWith(
            "样片总数:3   入选:1    其中精修相册:2     共:2"));
        // Removing one of the two leaves the other.
        f.workspace().RemovePick(2);
        QCOMPARE(Picks("customerid=" + id), 1);
        QCOMPARE(Grid(f), QStringList{"1/精修相册"});
    }

    void pickingTheLastSample() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("最后", 2);
        f.choose(id);
        Activate(f, "放大摆台");
        ShowNumber(f, 2);
        // The last sample is still picked. Only the message says there is no next sample, and the
        // position stays on 2.
        f.workspace().SpeedButton1Click();
        QCOMPARE(f.dialogs().Texts(), QStringList{"这已经到是后一幅作品!"});
        QCOMPARE(Picks("customerid=" + id), 1);
        QCOMPARE(f.currentDisplayNumber(), 2);
        QVERIFY(f.workspace().Label1->text().endsWith("共:1"));
    }

    // The customer is on the last sample, which is in 精修相册; sample 2 is in 放大摆台.
    void viewsFollowEveryChange_data() {
        // Each row names one change made on the same start: sample 3 in 精修相册, sample 2 in 放大摆台,
        // sample 3 shown.
        QTest::addColumn<QString>("change");
        for (const char* change : {"rename", "pick the last sample", "repeat pick", "remove a pick",
                                   "delete the album", "delete a sample"})
            QTest::newRow(change) << QString(change);
    }
    void viewsFollowEveryChange() {
        QFETCH(QString, change);
        WorkspaceFixture f;
        const QString id = f.addCustomer("刷新", 3);
        f.pick(id, f.sampleAt(id, 3), "精修相册");
        f.pick(id, f.sampleAt(id, 2), "放大摆台");
        f.choose(id);
        ShowNumber(f, 3);
        app::Tfrmps& w = f.workspace();
        if (change == "rename") {
            Activate(f, "精修相册");
            f.control<QLineEdit>("teaddzctype")->setText("精修");
            w.Image7Click();
            QCOMPARE(f.dialogs().Texts().last(), QString("修改成功"));
        } else if (change == "pick the last sample") {
            // Picking the last sample stores the pick and updates the caption and strip marker,
            // although the message comes too.
            Activate(f, "电子相册");
            w.SpeedButton1Click();
            QCOMPARE(f.dialogs().Texts(), QStringList{"这已经到是后一幅作品!"});
            QVERIFY(f.control<QLabel>("lblyrxc")->text().contains("电子相册"));
            QVERIFY(f.control<QLabel>("diszt", 1)->isVisible());
        } else if (change == "repeat pick") {
            Activate(f, "精修相册");
            w.SpeedButton1Click();
        } else if (change == "remove a pick") {
            // On the 全部 tab the grid shows the sample 3 pick in the first cell.
            QCOMPARE(Grid(f).first(), QString("3/精修相册"));
            w.RemovePick(1);
            // With its only pick gone, the caption lists no album.
            QCOMPARE(f.control<QLabel>("lblyrxc")->text(), QString("已入相册:"));
        } else if (change == "delete the album") {
            // Starts the strip at sample 1, so strip cell 3 holds sample 3, whose marker must go
            // with the album.
            ShowNumber(f, 1);
            Activate(f, "精修相册");
            w.Image4Click();
            QVERIFY(!f.control<QLabel>("diszt", 3)->isVisible());
        } else {
            // Deletes sample 2, which has a pick in 放大摆台.
            ShowNumber(f, 2);
            w.delphotoClick();
        }
        ExpectViewsMatchTheDatabase(f);
    }

    // A cell of a renamed album removes its pick.
    void removingAPickOfARenamedAlbum() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("改名后", 2);
        f.pick(id, f.sampleAt(id, 1), "精修相册");
        f.choose(id);
        Activate(f, "精修相册");
        f.control<QLineEdit>("teaddzctype")->setText("精修");
        // After the rename, the cell carries the new name, and removing it must still find the
        // stored row.
        f.workspace().Image7Click();
        QCOMPARE(Grid(f), QStringList{"1/精修"});
        f.workspace().RemovePick(1);
        QCOMPARE(Picks("customerid=" + id), 0);
        QCOMPARE(Grid(f), QStringList{});
    }

    // The question fixes the sample it asks about; auto-browse waits for the answer.
    void repeatQuestionHoldsAutoBrowse() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("连拍", 6);
        const qint64 second = f.sampleAt(id, 2);
        f.pick(id, second, "精修相册");
        f.choose(id);
        Activate(f, "精修相册");
        ShowNumber(f, 2);
        app::Tfrmps& w = f.workspace();
        // Starts auto-browse; tim6Timer is its tick.
        w.Image26Click();
        // Two ticks fire while the repeat question is open. They must not move the sample the
        // question is about.
        f.dialogs().whileOpen = [&] {
            w.tim6Timer();
            w.tim6Timer();
        };
        w.SpeedButton1Click();
        f.dialogs().whileOpen = nullptr;
        QCOMPARE(f.dialogs().Texts("question").size(), 1);
        // Sample 2 now has two picks, and nothing else was picked.
        QCOMPARE(Picks("photoid=" + QString::number(second)), 2);
        QCOMPARE(Picks("1=1"), 2);
        QCOMPARE(f.currentDisplayNumber(), 3);  // the sample after the picked one
    }

    void noPickForASampleOfAnotherCustomer() {
        WorkspaceFixture f;
        const QString first = f.addCustomer("有样片", 2);
        const QString empty = f.addCustomer("无样片", 0);
        f.choose(first);
        // The empty customer is chosen after one with samples. Picking must not store the
        // previously shown sample for it, and must stay silent.
        f.choose(empty);
        Activate(f, "精修相册");
        f.workspace().SpeedButton1Click();
        QCOMPARE(Picks("1=1"), 0);
        QVERIFY(f.dialogs().shown.empty());
    }

    // Another station changed the albums or samples since the workspace showed them: the
    // change is refused with the message of its kind, or found done already.
    void changedByAnotherStation_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("picks");
        const QStringList all{"全部", "精修相册", "放大摆台", "电子相册"};
        // The tabs still show the four albums the workspace read. Refused or failed changes do not
        // refresh them, except for delete.
        QTest::newRow("add a name it added") << "add" << QStringList{kDuplicate} << all << 1;
        QTest::newRow("rename an album it deleted")
            << "rename deleted" << QStringList{"修改失败"} << all << 1;
        QTest::newRow("rename to a name it added")
            << "rename taken" << QStringList{kDuplicate} << all << 1;
        QTest::newRow("pick into an album it deleted")
            << "pick" << QStringList{"请切换到要添加本样片的相册!"} << all << 1;
        // The question is shown, then the sample and its pick vanish while it is open. The answer
        // saves nothing.
        QTest::newRow("pick a sample it deleted while the question was open")
            << "repeat pick"
            << QStringList{"本照片已经入选相册精修相册中，确定要重复入选吗?",
                           "该样片已被删除,本次操作没有保存"}
            << all << 0;
        // Deleting an album already gone still asks. It then removes the leftover pick rows and
        // the tab.
        QTest::newRow("delete an album it deleted")
            << "delete" << QStringList{"删除相册将同时删除此相册中已选好的样片,确定要删除吗?"}
            << QStringList{"全部", "放大摆台", "电子相册"} << 0;
    }
    void changedByAnotherStation() {
        QFETCH(QString, change);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, tabs);
        QFETCH(int, picks);
        WorkspaceFixture f;
        const QString id = f.addCustomer("另一台", 2);
        const qint64 first = f.sampleAt(id, 1);
        f.pick(id, first, "精修相册");
        f.choose(id);
        Activate(f, "精修相册");
        app::Tfrmps& w = f.workspace();
        // Writes straight to the database, past the workspace, as another station would.
        auto elsewhere = [](const QString& sql) { data::Execute(sql); };
        const QString album = " where customerid=" + id + " and xcmc='精修相册'";
        if (change == "add") {
            elsewhere("insert into customerxc(customerid,xcmc) values(" + id + ",'婚纱')");
            AddAlbum(f, "婚纱");
        } else if (change == "rename deleted" || change == "rename taken") {
            if (change == "rename deleted")
                elsewhere("delete from customerxc" + album);
            else
                elsewhere("insert into customerxc(customerid,xcmc) values(" + id + ",'新名字')");
            f.control<QLineEdit>("teaddzctype")->setText("新名字");
            w.Image7Click();
            // A refused or failed rename leaves the current album unchanged.
            QCOMPARE(w.State().currentAlbum, QString("精修相册"));
        } else if (change == "pick") {
            // Sample 2 has no pick yet, so no repeat question comes before the refusal, and the
            // sample stays shown.
            ShowNumber(f, 2);  // not in the album yet
            elsewhere("delete from customerxc" + album);
            w.SpeedButton1Click();
            QCOMPARE(f.currentDisplayNumber(), 2);
        } else if (change == "repeat pick") {
            f.dialogs().whileOpen = [&] {
                elsewhere("delete from xcphoto where photoid=" + QString::number(first));
                elsewhere("delete from photoinfo where id=" + QString::number(first));
            };
            w.SpeedButton1Click();
        } else {
            elsewhere("delete from customerxc" + album);
            w.Image4Click();
            QCOMPARE(w.State().currentAlbum, QString("全部"));
        }
        QCOMPARE(f.dialogs().Texts(), messages);
        QCOMPARE(Tabs(f), tabs);
        QCOMPARE(Picks("customerid=" + id), picks);
    }

    // Another station deleted the customer shown: whatever is clicked says so, stores
    // nothing, and the workspace shows no customer, with the drop-down filled afresh.
    void customerDeletedElsewhereIsSaid_data() {
        QTest::addColumn<Click>("click");
        // Each row emits the signal of the workspace's part as the window receives it, not a
        // widget click.
        QTest::newRow("pick") << Click([](app::Tfrmps& w) { emit w.viewer()->pickClicked(); });
        QTest::newRow("remove a pick")
            << Click([](app::Tfrmps& w) { emit w.albums()->removeClicked(1); });
        QTest::newRow("save the note")
            << Click([](app::Tfrmps& w) { emit w.viewer()->saveNoteClicked(); });
        // A note is typed before the switch to the first customer in the drop-down.
        QTest::newRow("choose another customer with a note typed") << Click([](app::Tfrmps& w) {
            testing_support::ControlNamed<QLineEdit>(&w, "rezzyq")->setText("加急");
            w.Rzcbcustomer->setCurrentIndex(0);
            emit w.Rzcbcustomer->activated(0);
        });
        QTest::newRow("delete the sample")
            << Click([](app::Tfrmps& w) { emit w.viewer()->deleteClicked(); });
        QTest::newRow("add an album") << Click([](app::Tfrmps& w) {
            testing_support::ControlNamed<QLineEdit>(&w, "teaddzctype")->setText("婚纱");
            emit w.albums()->addClicked();
        });
        QTest::newRow("rename the album") << Click([](app::Tfrmps& w) {
            testing_support::ControlNamed<QLineEdit>(&w, "teaddzctype")->setText("婚纱");
            emit w.albums()->renameClicked();
        });
        QTest::newRow("delete the album")
            << Click([](app::Tfrmps& w) { emit w.albums()->deleteClicked(); });
        QTest::newRow("undo") << Click([](app::Tfrmps& w) { emit w.viewer()->undoClicked(); });
        QTest::newRow("step on") << Click([](app::Tfrmps& w) { emit w.viewer()->nextClicked(); });
        QTest::newRow("step back")
            << Click([](app::Tfrmps& w) { emit w.viewer()->previousClicked(); });
    }
    void customerDeletedElsewhereIsSaid() {
        QFETCH(Click, click);
        WorkspaceFixture f;
        // The customer added first is the one left in the drop-down after the other is deleted.
        f.addCustomer("李", 1);
        const QString id = f.addCustomer("王", 3);
        f.pick(id, f.sampleAt(id, 1), "精修相册");
        f.choose(id);
        Activate(f, "精修相册");
        app::Tfrmps& w = f.workspace();
        // Makes a pick, so undo has a step to take.
        emit w.viewer()->pickClicked();  // a step to undo
        ShowNumber(f, 2);
        customers::DeleteCustomer(id.toLongLong());  // at another station
        // Clears earlier dialogs, so only what the click shows is checked.
        f.dialogs().shown.clear();

        click(w);
        QVERIFY(!f.dialogs().Texts().isEmpty());
        QCOMPARE(f.dialogs().Texts().last(), QString("该客户已被删除,本次操作没有保存"));
        QCOMPARE(RowsOf(id), 0);
        QCOMPARE(w.State().customerId, QString());
        // The drop-down is filled afresh with the remaining customer, none selected, and only the
        // 全部 tab is left.
        QCOMPARE(Items(w.Rzcbcustomer), QStringList{"李"});
        QCOMPARE(w.Rzcbcustomer->currentIndex(), -1);
        QCOMPARE(Tabs(f).size(), 1);
    }

    // Another station deleted the sample shown: the click says so, stores nothing, and the
    // customer is shown afresh without it.
    void sampleDeletedElsewhereIsSaid_data() {
        QTest::addColumn<Click>("click");
        QTest::addColumn<QString>("said");
        const QString unsaved = "该样片已被删除,本次操作没有保存";
        QTest::newRow("pick") << Click([](app::Tfrmps& w) { emit w.viewer()->pickClicked(); })
                              << unsaved;
        QTest::newRow("save the note") << Click([](app::Tfrmps& w) {
            testing_support::ControlNamed<QLineEdit>(&w, "rezzyq")->setText("加急");
            emit w.viewer()->saveNoteClicked();
        }) << unsaved;
        QTest::newRow("delete the sample")
            << Click([](app::Tfrmps& w) { emit w.viewer()->deleteClicked(); }) << unsaved;
        // Stepping from it stored nothing; it only finds the sample gone.
        QTest::newRow("step on") << Click([](app::Tfrmps& w) { emit w.viewer()->nextClicked(); })
                                 << "该样片已在另一台电脑上被删除";
        QTest::newRow("step back")
            << Click([](app::Tfrmps& w) { emit w.viewer()->previousClicked(); })
            << "该样片已在另一台电脑上被删除";
    }
    void sampleDeletedElsewhereIsSaid() {
        QFETCH(Click, click);
        QFETCH(QString, said);
        WorkspaceFixture f;
        const QString id = f.addCustomer("王", 3);
        f.choose(id);
        Activate(f, "精修相册");
        ShowNumber(f, 2);
        app::Tfrmps& w = f.workspace();
        // Removes sample 2 directly, as another station would.
        data::Execute("delete from photoinfo where id=" + QString::number(f.sampleAt(id, 2)));
        f.dialogs().shown.clear();

        click(w);
        QVERIFY(!f.dialogs().Texts().isEmpty());
        QCOMPARE(f.dialogs().Texts().last(), said);
        QCOMPARE(Picks("1=1"), 0);
        // No sample got a note stored.
        QCOMPARE(data::LookupValue("photoinfo", "count(*)", "zzyq is not null"), QString("0"));
        QCOMPARE(w.State().customerId, id);
        // The customer is shown afresh: the strip now ends at 2, and the first sample is shown.
        QCOMPARE(w.strip()->Maximum(), 2);
        QCOMPARE(f.currentDisplayNumber(), 1);
    }

    void removingOnTheAllTabAndShowingFromTheGrid() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("全部页", 25);
        f.pick(id, f.sampleAt(id, 5), "精修相册");
        f.pick(id, f.sampleAt(id, 5), "放大摆台");
        f.pick(id, f.sampleAt(id, 20), "精修相册");
        f.choose(id);
        // On the 全部 tab the grid shows every pick in stored order.
        QCOMPARE(Grid(f), (QStringList{"5/精修相册", "5/放大摆台", "20/精修相册"}));
        // Cell 2 is the 放大摆台 pick of sample 5. Only it goes, and the 精修相册 pick of the same sample
        // stays.
        f.workspace().RemovePick(2);
        QCOMPARE(Picks("customerid=" + id + " and xcmc='放大摆台'"), 0);
        QCOMPARE(Picks("customerid=" + id + " and xcmc='精修相册'"), 2);
        QCOMPARE(Grid(f), (QStringList{"5/精修相册", "20/精修相册"}));
        // A cell shows its sample large and puts it at the start of the strip.
        f.workspace().ShowAlbumSample(2);
        // The sample shown large and the strip start both move to 20, and cell 2 is highlighted.
        QCOMPARE(f.currentDisplayNumber(), 20);
        QCOMPARE(f.workspace().strip()->Position(), 20);
        QCOMPARE(BlueCells(f), QList<int>{2});
        // The strip's marker follows a removal at once.
        f.workspace().RemovePick(2);
        // Sample 20 is in strip cell 1, and its marker hides as soon as its last pick is removed.
        QVERIFY(!f.control<QLabel>("diszt", 1)->isVisible());
    }

    // A package on screen: the line and the tab follow each pick past the count, a rename
    // keeps the tab's count, and the amount shows for staff, or for customers when allowed.
    void packageOnTheLineAndTheTab() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("套餐", 4);
        // The package gives 精修相册 a count of 2. With one pick over the count the amount below reads
        // 15.00.
        QVERIFY(customers::StoreCustomerPackage(id.toLongLong(), "精修相册", {2, 1500}));
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QTabBar* tabs = f.control<QTabBar>("rpczctypelist");
        const int refined = Tabs(f).indexOf("精修相册");
        // Tabs with a package show picks/count; albums without one show the bare name.
        QCOMPARE(tabs->tabText(refined), QString("精修相册 0/2"));
        QCOMPARE(tabs->tabText(Tabs(f).indexOf("放大摆台")), QString("放大摆台"));
        Activate(f, "精修相册");
        for (int n = 1; n <= 3; ++n) {
            ShowNumber(f, n);
            w.SpeedButton1Click();
        }
        // Picking past the count is the sale: never held up.
        QCOMPARE(Picks("customerid=" + id), 3);
        QCOMPARE(tabs->tabText(refined), QString("精修相册 3/2"));
        // Three picks against a count of 2 give one extra, shown as 加选1张.
        QVERIFY2(w.Label1->text().endsWith("其中精修相册:3/2 加选1张     共:3"),
                 qPrintable(w.Label1->text()));
        ExpectViewsMatchTheDatabase(f);

        // Staff logged in see the amount; after logging out it is gone again.
        f.control<QLineEdit>("pass")->setText(QString());
        // imgdlClick logs staff in after the password box is emptied; imgzxdlClick logs out again.
        w.imgdlClick();
        QVERIFY2(w.Label1->text().endsWith("共:3   加选金额:15.00元"),
                 qPrintable(w.Label1->text()));
        w.imgzxdlClick();
        QVERIFY(!w.Label1->text().contains("加选金额"));
        // The setting shows it to the customer too, as soon as it is saved.
        settings::SystemSettings s = settings::ReadSystemSettings();
        s.showExtraAmount = true;
        // Saving the setting alone updates the line; no further click is needed.
        settings::SaveSystemSettings(s);
        QVERIFY(w.Label1->text().endsWith("加选金额:15.00元"));

        f.control<QLineEdit>("teaddzctype")->setText("精修");
        w.Image7Click();
        // The rename keeps the package, so the tab keeps its 3/2.
        QCOMPARE(tabs->tabText(refined), QString("精修 3/2"));
        // A pick removed from the grid brings the tab and the line back under the count.
        w.RemovePick(1);
        QCOMPARE(tabs->tabText(refined), QString("精修 2/2"));
        // Back at the count, the extra part of the line goes and the amount reads 0.00.
        QVERIFY2(w.Label1->text().endsWith("其中精修:2/2     共:2   加选金额:0.00元"),
                 qPrintable(w.Label1->text()));
    }
};

// QTEST_MAIN supplies main. The moc include is needed because TestAlbums is declared with Q_OBJECT
// in this file.
QTEST_MAIN(TestAlbums)
#include "test_albums.moc"
