// verimond-admin at two stations at once, on the file and on the server: two staff changes
// of one row both stay, and work on a customer another station deletes meanwhile writes
// nothing and says so. The commands' reads are lined up before their writes
// (support/aligned_commands.h), the moment at which a change used to be lost.

#include <QSqlQuery>
#include <QtTest>

#include "customers/album_packages.h"
#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "settings/studio_settings.h"
#include "support/aligned_commands.h"
#include "support/runtime_fixture.h"

using testing_support::AdminAtOnce;
using testing_support::AdminResult;

namespace {

// Customer 王 with two samples, whose album 精修相册 includes 30 photos at 15.00 each
// extra; the default album 精修相册 includes 20 at 8.00.
struct Studio : testing_support::RuntimeFixture {
    Studio() {
        for (int i = 0; i < 2; ++i) writePhoto(QString("王/%1.jpg").arg(i), 60, 40);
        id = customers::CreateCustomer({"王", file("王"), QString()}, {}).id;
        customers::StoreCustomerPackage(id, "精修相册", {30, 1500});
        customers::StoreDefaultPackage("精修相册", {20, 800});
    }
    // The command with "ID" standing for the customer's id.
    QStringList command(QStringList args) const {
        args.replaceInStrings(QRegularExpression("^ID$"), QString::number(id));
        return args;
    }
    qint64 id = 0;
};

QString Package(const std::vector<customers::NamedPackage>& albums) {
    for (const customers::NamedPackage& album : albums)
        if (album.album == "精修相册")
            return customers::IncludedText(album.package.included) + "|" +
                   customers::PriceText(album.package.priceFen);
    return "none";
}

// What a row of the table changes, read back afterwards.
using Readout = std::function<QString(const Studio&)>;

QString Said(const std::vector<AdminResult>& results) {
    QStringList said;
    for (const AdminResult& result : results)
        said << QString::number(result.exitCode) + ": " + result.out.trimmed() + " " +
                    result.err.trimmed();
    return said.join('\n');
}

int RowsOf(qint64 customer) {
    int rows = 0;
    for (const char* table : {"customer", "photoinfo", "customerxc", "xcphoto"})
        rows += data::FirstNumber(
            QString("select count(*) from %1 where customerid=%2").arg(table).arg(customer));
    return rows;
}

}  // namespace

Q_DECLARE_METATYPE(Readout)

class TestAdminRaces : public QObject {
    Q_OBJECT

  private slots:
    void twoChangesAtOnceBothStay_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<Readout>("readout");
        QTest::addColumn<QString>("expected");
        const Readout customerPackage = [](const Studio& s) {
            return Package(customers::LoadCustomerPackages(s.id));
        };
        const Readout defaultPackage = [](const Studio&) {
            return Package(customers::LoadDefaultPackages());
        };
        QTest::newRow("a customer's package")
            << "customerxc"
            << QStringList{"package", "--id", "ID", "--album", "精修相册", "--included", "40"}
            << QStringList{"package", "--id", "ID", "--album", "精修相册", "--price", "12"}
            << customerPackage << "40|12.00";
        QTest::newRow("a default package")
            << "xclib"
            << QStringList{"package", "--default", "--album", "精修相册", "--included", "40"}
            << QStringList{"package", "--default", "--album", "精修相册", "--price", "12"}
            << defaultPackage << "40|12.00";
        QTest::newRow("the status, toggled twice")
            << "customer" << QStringList{"status", "--id", "ID"}
            << QStringList{"status", "--id", "ID"}
            << Readout([](const Studio& s) { return customers::StatusOf(s.id); }) << "正常";
        QTest::newRow("two settings")
            << "SysSet" << QStringList{"settings", "--ratio", "120"}
            << QStringList{"settings", "--printinfo", "请签字"} << Readout([](const Studio&) {
                   const settings::StudioSettings s = settings::ReadStudioSettings();
                   return s.widescreenRatioText + "|" + s.printInfo;
               })
            << "120|请签字";
    }
    void twoChangesAtOnceBothStay() {
        QFETCH(QString, table);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(Readout, readout);
        QFETCH(QString, expected);
        Studio studio;
        const std::vector<AdminResult> results =
            AdminAtOnce({studio.command(first), studio.command(second)}, table);
        for (const AdminResult& result : results)
            QVERIFY2(result.exitCode == 0, qPrintable(Said(results)));
        QCOMPARE(readout(studio), expected);
    }

    void deletedMeanwhileWritesNothing_data() {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("reimport") << QStringList{"reimport", "--id", "ID"};
        QTest::newRow("thumbnails") << QStringList{"thumbnails", "--id", "ID"};
        QTest::newRow("shuffle") << QStringList{"shuffle", "--id", "ID"};
        QTest::newRow("package") << QStringList{"package",  "--id",       "ID", "--album",
                                                "精修相册", "--included", "40"};
    }
    // Another station deletes the customer while the command makes thumbnails or reads
    // what it changes; the delete is committed just as the command comes to write.
    void deletedMeanwhileWritesNothing() {
        QFETCH(QStringList, command);
        Studio studio;
        for (int i = 2; i < 5; ++i) studio.writePhoto(QString("王/%1.jpg").arg(i), 60, 40);
        const QString id = QString::number(studio.id);
        const std::vector<AdminResult> results =
            AdminAtOnce({studio.command(command)}, "photoinfo", [&](QSqlDatabase& other) {
                QSqlQuery query(other);
                for (const char* table : {"customer", "photoinfo", "customerxc", "xcphoto"})
                    QVERIFY(
                        query.exec(QString("delete from %1 where customerid=%2").arg(table, id)));
            });
        const AdminResult& result = results.front();
        QVERIFY2(result.exitCode != 0, qPrintable(Said(results)));
        QVERIFY2(result.err.contains("该客户已被删除"), qPrintable(Said(results)));
        QCOMPARE(RowsOf(studio.id), 0);
    }
};

QTEST_MAIN(TestAdminRaces)
#include "test_admin_races.moc"
