// Packages per album: what staff type is read exactly or refused, new customers take the
// default albums' packages, and a customer's sale (picked, included, extra, amount) holds
// below, at and above the count, with repeated picks, albums without a package, renames
// and undo, on the line the customer sees and in the summary the outputs print.

#include <QtTest>

#include "customers/album_packages.h"
#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "settings/system_settings.h"
#include "support/runtime_fixture.h"
#include "workspace/undo_history.h"
#include "workspace/workspace_operations.h"
#include "workspace/workspace_queries.h"

using namespace customers;

namespace {

// Every Sale creates this customer, and id() passes the same number as text to the workspace
// queries.
constexpr qint64 kCustomer = 5;

// Customer 5 with `samples` samples and the albums 精修相册 (30 included, 15.00 each extra),
// 放大摆台 (2 included, no price) and 电子相册 (no package).
struct Sale : testing_support::RuntimeFixture {
    // Samples get odrnum 1 to samples, and their ids are kept in that order, so pick(i) picks the
    // i-th sample.
    explicit Sale(int samples) {
        testing_support::AddCustomer(kCustomer);
        for (int i = 0; i < samples; ++i)
            ids.push_back(data::AppendRow("photoinfo", {{"customerid", kCustomer},
                                                        {"odrnum", i + 1},
                                                        {"filename", QString("p%1.jpg").arg(i)}}));
        for (const char* album : {"精修相册", "放大摆台", "电子相册"})
            data::AppendRow("customerxc", {{"customerid", kCustomer}, {"xcmc", album}});
        // Prices are stored in fen: 1500 is 15.00 yuan for each extra print.
        StoreCustomerPackage(kCustomer, "精修相册", {30, 1500});
        // A count without a price: extras are counted but have no amount.
        StoreCustomerPackage(kCustomer, "放大摆台", {2, std::nullopt});
    }
    void pick(int sample, const QString& album) {
        // Every pick must be accepted; the results are compared as ints so a failure prints the
        // numbers.
        QCOMPARE(int(workspace::PickSample(id(), ids.at(size_t(sample)), album)),
                 int(workspace::PickResult::Picked));
    }
    void pickFirst(int count, const QString& album) {
        // Picks samples 0 to count - 1, one each.
        for (int i = 0; i < count; ++i) pick(i, album);
    }
    static QString id() { return QString::number(kCustomer); }
    std::vector<qint64> ids;
};

// One line per summary row with its fields joined by '|', so a whole table compares as one string.
QString Fields(const SaleSummary& summary) {
    QStringList lines;
    for (const QStringList& fields : SummaryFields(summary)) lines << fields.join('|');
    return lines.join('\n');
}

}  // namespace

class TestAlbumPackages : public QObject {
    Q_OBJECT
  private slots:
    void countsAreReadOrRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");  // -1: none; -2: refused
        QTest::addColumn<QString>("refusal");
        // Blank means no count rather than a refusal.
        QTest::newRow("blank") << "  " << -1 << "";
        QTest::newRow("zero") << "0" << 0 << "";
        QTest::newRow("thirty") << " 30 " << 30 << "";
        QTest::newRow("leading zeros") << "0030" << 30 << "";
        QTest::newRow("full-width") << "３０" << 30 << "";
        QTest::newRow("limit") << "10000" << 10000 << "";
        QTest::newRow("above") << "10001" << -2 << "套餐张数不能超过10000张";
        // A number too long for any integer gets the same limit refusal as 10001, not a format
        // one.
        QTest::newRow("huge") << "99999999999999999999" << -2 << "套餐张数不能超过10000张";
        QTest::newRow("negative") << "-3" << -2 << "套餐张数不能是负数";
        QTest::newRow("fraction") << "2.5" << -2 << "套餐张数必须是整数";
        // A decimal is refused even when it is whole.
        QTest::newRow("point zero") << "30.0" << -2 << "套餐张数必须是整数";
        QTest::newRow("words") << "三十" << -2 << "套餐张数必须是整数";
        // A plus sign is refused, while leading zeros are accepted.
        QTest::newRow("plus") << "+5" << -2 << "套餐张数必须是整数";
    }
    void countsAreReadOrRefused() {
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(QString, refusal);
        // The value starts at 77 so a refusal can be seen leaving it untouched.
        std::optional<int> value = 77;
        QCOMPARE(ParseIncluded(typed, &value), refusal);
        if (count == -2)
            QCOMPARE(value, std::optional<int>(77));  // left as it was
        else
            QCOMPARE(value, count == -1 ? std::nullopt : std::optional<int>(count));
    }

    void pricesAreReadExactlyOrRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("fen");  // -1: none; -2: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("blank") << "" << qint64(-1) << "";
        QTest::newRow("whole") << "15" << qint64(1500) << "";
        QTest::newRow("one decimal") << "15.5" << qint64(1550) << "";
        QTest::newRow("two decimals") << "0.29" << qint64(29) << "";  // 0.29 is no double
        QTest::newRow("point only after") << "15." << qint64(1500) << "";
        QTest::newRow("point first") << ".5" << qint64(50) << "";
        QTest::newRow("yuan sign") << "¥15.00" << qint64(1500) << "";
        QTest::newRow("full-width sign") << "￥ 8" << qint64(800) << "";
        QTest::newRow("yuan word") << "20元" << qint64(2000) << "";
        QTest::newRow("zero") << "0" << qint64(0) << "";
        // The limit is inclusive: 1000000.00 yuan is 100000000 fen.
        QTest::newRow("limit") << "1000000.00" << qint64(100000000) << "";
        QTest::newRow("above") << "1000000.01" << qint64(-2) << "加选单价不能超过1000000元";
        QTest::newRow("huge") << "123456789012345678901" << qint64(-2)
                              << "加选单价不能超过1000000元";
        QTest::newRow("three decimals")
            << "15.505" << qint64(-2) << "加选单价最多两位小数(精确到分)";
        QTest::newRow("negative") << "-1" << qint64(-2) << "加选单价不能是负数";
        QTest::newRow("words") << "十五" << qint64(-2)
                               << "加选单价必须是数字(单位:元),例如 15 或 15.50";
        QTest::newRow("point alone")
            << "." << qint64(-2) << "加选单价必须是数字(单位:元),例如 15 或 15.50";
        QTest::newRow("sign alone")
            << "¥" << qint64(-2) << "加选单价必须是数字(单位:元),例如 15 或 15.50";
        QTest::newRow("exponent") << "1e3" << qint64(-2)
                                  << "加选单价必须是数字(单位:元),例如 15 或 15.50";
    }
    void pricesAreReadExactlyOrRefused() {
        QFETCH(QString, typed);
        QFETCH(qint64, fen);
        QFETCH(QString, refusal);
        // The value starts at 7 so a refusal can be seen leaving it untouched.
        std::optional<qint64> value = 7;
        QCOMPARE(ParsePrice(typed, &value), refusal);
        if (fen == -2)
            QCOMPARE(value, std::optional<qint64>(7));
        else
            QCOMPARE(value, fen == -1 ? std::nullopt : std::optional<qint64>(fen));
        // Every accepted price writes back with two decimals, e.g. 1550 as "15.50" and 29 as
        // "0.29".
        if (fen >= 0) QCOMPARE(PriceText(value), QString::number(fen / 100.0, 'f', 2));
    }

    void refusalNamesTheAlbumAndKeepsThePackage() {
        AlbumPackage package{3, 100};
        bool priceRefused = false;
        // The refusal is prefixed with the album's name, and priceRefused tells which field was
        // refused.
        QCOMPARE(ParsePackage("精修相册", "30", "1.234", &package, &priceRefused),
                 QString("相册“精修相册”: 加选单价最多两位小数(精确到分)"));
        QVERIFY(priceRefused);
        // A refusal leaves the package as it was.
        QCOMPARE(package, (AlbumPackage{3, 100}));
        // The count is read first: with both wrong, the count is the one refused.
        QCOMPARE(ParsePackage("精修相册", "-1", "x", &package, &priceRefused),
                 QString("相册“精修相册”: 套餐张数不能是负数"));
        QVERIFY(!priceRefused);
        QCOMPARE(ParsePackage("精修相册", "", "8", &package), QString());
        // A blank count with a price gives a package with a price alone; this form takes no
        // priceRefused.
        QCOMPARE(package, (AlbumPackage{std::nullopt, 800}));
    }

    // Below, at and above the count; a sample picked twice is two prints; an album without
    // a count has no extras; a count without a price has extras but no amount.
    void saleAddsUp_data() {
        QTest::addColumn<int>("refined");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("summary");
        // The other two albums in every row: 放大摆台 has 2 included, 3 picked and 1 extra, with no
        // price or amount. 电子相册 has 1 picked and nothing else.
        const QString rest = "\n放大摆台|2|3|1||\n电子相册||1|||\n";
        // By name, as the line groups them: 放 (e6 94), 电 (e7 94), 精 (e7 b2).
        QTest::newRow("below") << 28 << "放大摆台:3/2 加选1张  电子相册:1  精修相册:28/30"
                               << "精修相册|30|28|0|15.00|0.00" + rest + "合计|32|32|1||0.00";
        QTest::newRow("at") << 30 << "放大摆台:3/2 加选1张  电子相册:1  精修相册:30/30"
                            << "精修相册|30|30|0|15.00|0.00" + rest + "合计|32|34|1||0.00";
        QTest::newRow("above") << 32 << "放大摆台:3/2 加选1张  电子相册:1  精修相册:32/30 加选2张"
                               << "精修相册|30|32|2|15.00|30.00" + rest + "合计|32|36|3||30.00";
    }
    void saleAddsUp() {
        QFETCH(int, refined);
        QFETCH(QString, line);
        QFETCH(QString, summary);
        Sale sale(40);
        // refined - 1 distinct samples plus sample 0 again makes refined prints; e.g. 28 picks
        // samples 0 to 26 and then 0 once more.
        sale.pickFirst(refined - 1, "精修相册");
        sale.pick(0, "精修相册");  // the first sample twice
        sale.pick(0, "放大摆台");
        sale.pick(0, "放大摆台");
        sale.pick(1, "放大摆台");
        sale.pick(2, "电子相册");
        const SaleSummary loaded = LoadSaleSummary(kCustomer);
        QCOMPARE(Fields(loaded), summary);
        QVERIFY(loaded.hasPackage());

        // The line the customer sees.
        const QString expected = "样片总数:40   入选:" + QString::number(refined - 1) + "    其中" +
                                 line + "     共:" + QString::number(refined + 4);
        QCOMPARE(workspace::ComposeStatistics(Sale::id()), expected);
        const QString amount = "   加选金额:" + YuanText(loaded.amountFen) + "元";
        // Asking for the amount appends it to the end of the line; asking not to leaves it out
        // entirely.
        QVERIFY(workspace::ComposeStatistics(Sale::id(), true).endsWith(amount));
        QVERIFY(!workspace::ComposeStatistics(Sale::id(), false).contains("加选金额"));

        const QHash<QString, QString> tabs = workspace::LoadAlbumCounts(Sale::id());
        QCOMPARE(tabs.value("精修相册"), QString("%1/30").arg(refined));
        QCOMPARE(tabs.value("放大摆台"), QString("3/2"));
        // An album without a count gets no count on its tab.
        QVERIFY(!tabs.contains("电子相册"));
    }

    void withoutPackagesEverythingIsAsBefore() {
        Sale sale(3);
        // An empty package clears the stored one.
        StoreCustomerPackage(kCustomer, "精修相册", {});
        StoreCustomerPackage(kCustomer, "放大摆台", {std::nullopt, 900});  // a price alone
        sale.pick(0, "精修相册");
        sale.pick(0, "精修相册");
        const SaleSummary summary = LoadSaleSummary(kCustomer);
        QVERIFY(!summary.hasPackage());
        QCOMPARE(summary.extra, 0);
        QCOMPARE(summary.amountFen, qint64(0));
        // Without a count the album shows only its prints, and no amount is added even when asked
        // for.
        QCOMPARE(workspace::ComposeStatistics(Sale::id(), true),
                 QString("样片总数:3   入选:1    其中精修相册:2     共:2"));
        QVERIFY(workspace::LoadAlbumCounts(Sale::id()).isEmpty());
    }

    // The package belongs to the album row: a rename keeps it, and the delete of the album
    // taken back restores it with the picks.
    void renameAndUndoKeepThePackage() {
        Sale sale(35);
        // 32 picks against 30 included: 2 extras at 1500 fen make 3000.
        sale.pickFirst(32, "精修相册");
        QCOMPARE(workspace::RenameAlbum(Sale::id(), "精修相册", "精修", nullptr),
                 workspace::AlbumChange::Done);
        const SaleSummary afterRename = LoadSaleSummary(kCustomer);
        const AlbumSale* renamed = afterRename.Find("精修");
        QVERIFY(renamed);
        QCOMPARE(renamed->package, (AlbumPackage{30, 1500}));
        QCOMPARE(renamed->extra(), 2);
        QCOMPARE(renamed->amountFen(), qint64(3000));
        QCOMPARE(workspace::LoadAlbumCounts(Sale::id()).value("精修"), QString("32/30"));

        workspace::UndoStep step;
        // The step records the delete so that Undo can reverse it.
        QCOMPARE(workspace::DeleteAlbum(Sale::id(), "精修", &step), workspace::AlbumChange::Done);
        QVERIFY(!LoadSaleSummary(kCustomer).Find("精修"));
        QVERIFY(workspace::Undo(step).undone);
        const SaleSummary afterUndo = LoadSaleSummary(kCustomer);
        const AlbumSale* back = afterUndo.Find("精修");
        QVERIFY(back);
        QCOMPARE(back->package, (AlbumPackage{30, 1500}));
        QCOMPARE(back->picked, 32);
        // Back in its place among the albums, too.
        QCOMPARE(LoadCustomerPackages(kCustomer).front().album, QString("精修"));
    }

    void newCustomersTakeTheDefaultPackages() {
        testing_support::RuntimeFixture fixture;
        settings::SystemSettings s = settings::ReadSystemSettings();
        QCOMPARE(settings::AlbumNames(s.defaultAlbums),
                 QStringList({"精修相册", "放大摆台", "电子相册"}));
        // The default albums start with no package.
        for (const NamedPackage& album : s.defaultAlbums) QCOMPARE(album.package, AlbumPackage{});
        // 入册 has a count of 0 and a price, so each of its prints is an extra.
        s.defaultAlbums = {{"精修相册", {30, 1500}}, {"入册", {0, 4999}}, {"电子相册", {}}};
        settings::SaveSystemSettings(s);
        QCOMPARE(settings::ReadSystemSettings().defaultAlbums.size(), size_t(3));
        QVERIFY(StoreDefaultPackage("入册", {10, 5000}));
        // Storing the package of a name that is not a default album fails.
        QVERIFY(!StoreDefaultPackage("没有", {10, 5000}));

        fixture.writePhoto("photos/a.jpg", 96, 64);
        const CreatedCustomer created =
            CreateCustomer({"王", fixture.file("photos"), QString()}, ImportOptions());
        const std::vector<NamedPackage> albums = LoadCustomerPackages(created.id);
        QCOMPARE(albums.size(), size_t(3));
        QCOMPARE(albums[0].album, QString("精修相册"));
        QCOMPARE(albums[0].package, (AlbumPackage{30, 1500}));
        // The second album has the package stored just above, {10, 5000}, not the {0, 4999} saved
        // with the settings.
        QCOMPARE(albums[1].package, (AlbumPackage{10, 5000}));
        QCOMPARE(albums[2].package, AlbumPackage{});

        // The customer's own package is the customer's: the defaults stay.
        QCOMPARE(StoreCustomerPackages(created.id, {{"精修相册", ChangeBetween({}, {40, 1200})},
                                                    {"改名了", ChangeBetween({}, {1, 1})}}),
                 QStringList{"改名了"});
        QCOMPARE(LoadCustomerPackages(created.id)[0].package, (AlbumPackage{40, 1200}));
        QCOMPARE(LoadDefaultPackages()[0].package, (AlbumPackage{30, 1500}));
        // A customer id that does not exist is refused.
        QVERIFY(!StoreCustomerPackage(created.id + 1, "精修相册", {1, 1}));
    }
};

// No window is made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAlbumPackages)
#include "test_album_packages.moc"
