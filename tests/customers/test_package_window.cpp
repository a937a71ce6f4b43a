// The package window of the customer window: it shows a customer's package and picks, writes
// only the albums changed in it, refuses bad figures with nothing stored, and opens from
// the 套餐 button for the loaded customer only.

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "customers/album_packages.h"
#include "customers/customer_records.h"
#include "customers/tfrmmain.h"
#include "customers/tfrmpackage.h"
#include "data/connection.h"
#include "data/records.h"
#include "support/runtime_fixture.h"
#include "workspace/workspace_operations.h"

using customers::AlbumPackage;
using customers::TfrmPackage;

namespace {

constexpr qint64 kCustomer = 7;

// Customer 7 with four samples; 精修相册 (3 included, 15.00 each extra) holds three picks
// and the first sample again, 放大摆台 (no package) one.
struct Shop : testing_support::RuntimeFixture {
    Shop() {
        testing_support::AddCustomer(kCustomer);
        std::vector<qint64> samples;
        for (int i = 0; i < 4; ++i)
            samples.push_back(
                data::AppendRow("photoinfo", {{"customerid", kCustomer},
                                              {"odrnum", i + 1},
                                              {"filename", QString("p%1.jpg").arg(i)}}));
        for (const char* album : {"精修相册", "放大摆台"})
            data::AppendRow("customerxc", {{"customerid", kCustomer}, {"xcmc", album}});
        customers::StoreCustomerPackage(kCustomer, "精修相册", {3, 1500});
        const QString id = QString::number(kCustomer);
        for (qint64 sample : {samples[0], samples[1], samples[2], samples[0]})
            workspace::PickSample(id, sample, "精修相册");
        workspace::PickSample(id, samples[3], "放大摆台");
    }
};

QStringList Rows(const TfrmPackage& w) {
    QStringList rows;
    for (int row = 0; row < w.gridpackage->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < w.gridpackage->columnCount(); ++column)
            cells << w.gridpackage->item(row, column)->text();
        rows << cells.join('|');
    }
    return rows;
}

void Type(TfrmPackage& w, int row, int column, const QString& text) {
    w.gridpackage->item(row, column)->setText(text);
}

AlbumPackage Stored(const QString& album) {
    for (const customers::NamedPackage& named : customers::LoadCustomerPackages(kCustomer))
        if (named.album == album) return named.package;
    return {-1, -1};
}

// A window on the fixture's customer, kept when it closes so the test can look at it.
struct Window {
    Window() : w(nullptr, kCustomer, "王小明") {
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.Load();
        w.show();
    }
    TfrmPackage w;
};

}  // namespace

class TestPackageWindow : public QObject {
    Q_OBJECT
  private slots:
    void showsThePackageAndThePicks() {
        Shop shop;
        Window window;
        TfrmPackage& w = window.w;
        QCOMPARE(w.titleLabel()->text(), QString("套餐设置"));
        QCOMPARE(w.labcustomer->text(), QString("客户:王小明"));
        QCOMPARE(Rows(w), (QStringList{"精修相册|3|15.00|4", "放大摆台|||1"}));
        QVERIFY(!(w.gridpackage->item(0, TfrmPackage::kAlbumColumn)->flags() & Qt::ItemIsEditable));
        QVERIFY(
            !(w.gridpackage->item(0, TfrmPackage::kPickedColumn)->flags() & Qt::ItemIsEditable));
        QVERIFY(w.btnsave->isEnabled());

        // A customer without albums has nothing to save.
        TfrmPackage none(nullptr, 99, "空客户");
        none.Load();
        QCOMPARE(none.gridpackage->rowCount(), 0);
        QVERIFY(!none.btnsave->isEnabled());
        QVERIFY(none.labnote->text().contains("还没有相册"));
    }

    // What was changed here is written; what another station changed meanwhile in an
    // album left alone here is kept; a cleared count leaves the album without a package.
    void savesOnlyWhatWasChanged() {
        Shop shop;
        Window window;
        TfrmPackage& w = window.w;
        customers::StoreCustomerPackage(kCustomer, "放大摆台", {1, 3000});  // another station
        Type(w, 0, TfrmPackage::kIncludedColumn, " ３０ ");
        Type(w, 0, TfrmPackage::kPriceColumn, "￥12.5");
        QVERIFY(w.btnsaveClick());
        QCOMPARE(shop.dialogs().Texts(), QStringList{"保存成功"});
        QVERIFY(!w.isVisible());
        QCOMPARE(Stored("精修相册"), (AlbumPackage{30, 1250}));
        QCOMPARE(Stored("放大摆台"), (AlbumPackage{1, 3000}));

        Window again;
        QCOMPARE(Rows(again.w), (QStringList{"精修相册|30|12.50|4", "放大摆台|1|30.00|1"}));
        Type(again.w, 1, TfrmPackage::kIncludedColumn, "");
        Type(again.w, 1, TfrmPackage::kPriceColumn, "");
        QVERIFY(again.w.btnsaveClick());
        QCOMPARE(Stored("放大摆台"), AlbumPackage{});
        QCOMPARE(Stored("精修相册"), (AlbumPackage{30, 1250}));
    }

    // Another station changed the other field of the same album meanwhile: both stay. A
    // customer deleted meanwhile gets nothing, and the window says so.
    void anotherStationsChangeMeanwhile() {
        Shop shop;
        Window window;
        TfrmPackage& w = window.w;
        customers::StoreCustomerPackage(kCustomer, "精修相册", {3, 1800});  // another station
        Type(w, 0, TfrmPackage::kIncludedColumn, "5");
        QVERIFY(w.btnsaveClick());
        QCOMPARE(Stored("精修相册"), (AlbumPackage{5, 1800}));

        Window again;
        customers::DeleteCustomer(kCustomer);  // another station
        Type(again.w, 0, TfrmPackage::kPriceColumn, "20");
        QVERIFY(!again.w.btnsaveClick());
        QCOMPARE(shop.dialogs().Texts().last(), QString("该客户已被删除,本次操作没有保存"));
        QVERIFY(!again.w.isVisible());
        QCOMPARE(data::LookupValue("customerxc", "count(*)", "customerid=7"), QString("0"));
    }

    void badFiguresStoreNothing_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const int count = TfrmPackage::kIncludedColumn;
        const int price = TfrmPackage::kPriceColumn;
        QTest::newRow("negative count") << count << "-2"
                                        << "相册“放大摆台”: 套餐张数不能是负数";
        QTest::newRow("fraction") << count << "1.5"
                                  << "相册“放大摆台”: 套餐张数必须是整数";
        QTest::newRow("absurd count") << count << "20000"
                                      << "相册“放大摆台”: 套餐张数不能超过10000张";
        QTest::newRow("negative price") << price << "-1"
                                        << "相册“放大摆台”: 加选单价不能是负数";
        QTest::newRow("three decimals") << price << "9.999"
                                        << "相册“放大摆台”: 加选单价最多两位小数(精确到分)";
        QTest::newRow("words") << price << "十五元"
                               << "相册“放大摆台”: 加选单价必须是数字(单位:元),例如 15 或 15.50";
    }
    // The refused cell is highlighted, the window stays, and the good change typed in the
    // other album is not stored either.
    void badFiguresStoreNothing() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Shop shop;
        Window window;
        TfrmPackage& w = window.w;
        Type(w, 0, TfrmPackage::kIncludedColumn, "10");
        Type(w, 1, column, typed);
        QVERIFY(!w.btnsaveClick());
        QCOMPARE(shop.dialogs().Texts(), QStringList{refusal});
        QVERIFY(w.isVisible());
        QCOMPARE(w.gridpackage->currentRow(), 1);
        QCOMPARE(w.gridpackage->currentColumn(), column);
        QCOMPARE(Stored("精修相册"), (AlbumPackage{3, 1500}));
        QCOMPARE(Stored("放大摆台"), AlbumPackage{});
    }

    void albumRenamedMeanwhileIsNamed() {
        Shop shop;
        Window window;
        TfrmPackage& w = window.w;
        data::Execute("update customerxc set xcmc='放大' where xcmc='放大摆台'");
        Type(w, 0, TfrmPackage::kIncludedColumn, "5");
        Type(w, 1, TfrmPackage::kIncludedColumn, "2");
        QVERIFY(w.btnsaveClick());
        QCOMPARE(shop.dialogs().Texts(), QStringList{"以下相册已被改名或删除,未能保存:放大摆台"});
        QCOMPARE(Stored("精修相册"), (AlbumPackage{5, 1500}));
        QCOMPARE(Stored("放大"), AlbumPackage{});
    }

    // The button acts on the customer whose record the desk shows.
    void openedFromTheDeskForTheLoadedCustomer() {
        testing_support::RuntimeFixture fixture;
        QDir().mkpath(fixture.file("shoots/a"));
        fixture.writePhoto("shoots/a/001.jpg", 60, 40);
        customers::StoreDefaultPackage("精修相册", {20, 800});
        const qint64 id =
            customers::CreateCustomer({"李四", fixture.file("shoots/a"), QString()}, {}).id;

        customers::Tfrmmain desk(nullptr, {});
        desk.setAttribute(Qt::WA_DeleteOnClose, false);
        desk.show();
        desk.ImagepackageClick();
        QCOMPARE(fixture.dialogs().Texts(), QStringList{"请先选择客户"});

        desk.customerid->setText(QString::number(id));
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<TfrmPackage*>(QApplication::activeModalWidget());
            if (!window) return;
            seen << window->labcustomer->text() << Rows(*window);
            window->btncancelClick();
        });
        desk.ImagepackageClick();
        QCOMPARE(seen,
                 (QStringList{"客户:李四", "精修相册|20|8.00|0", "放大摆台|||0", "电子相册|||0"}));

        // A customer deleted by another station meanwhile.
        customers::DeleteCustomer(id);
        desk.ImagepackageClick();
        QCOMPARE(fixture.dialogs().Texts().last(), QString("未找到记录!"));
    }
};

QTEST_MAIN(TestPackageWindow)
#include "test_package_window.moc"
