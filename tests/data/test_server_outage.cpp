// The database server going away under connected stations: stopped (a frozen server or a cut
// cable, whose kernel still answers), and restarted. These cases stop or restart the whole
// test cluster, so CTest runs this program alone.

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "customers/customer_records.h"
#include "customers/photo_import.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/records.h"
#include "support/admin_process.h"
#include "support/runtime_fixture.h"
#include "support/server_run.h"

using namespace data;
using testing_support::RuntimeFixture;
using testing_support::StoppedServer;

namespace {

const QString kLost = "与数据库服务器的连接断开了,请检查网络和服务器后再试";

// Watches the test database from a thread of its own and stops the cluster as soon as one
// of its sessions waits for a lock another station holds: the operation under test has then
// sent its statement and waits for the server, as a connected station does when the
// server freezes.
class StopWhenWaiting {
  public:
    explicit StopWhenWaiting(const ServerAddress& address)
        : thread_([this, address] { Watch(address); }) {}
    ~StopWhenWaiting() {
        done_ = true;
        thread_.join();
    }
    // The moment the cluster was stopped; invalid when it was not.
    const QElapsedTimer& since() const { return since_; }
    StoppedServer* server() { return server_.get(); }

  private:
    void Watch(const ServerAddress& address) {
        const QString name = "stall-watch";
        {
            QString error;
            QSqlDatabase db = OpenServerConnection(name, address, &error);
            QSqlQuery query(db);
            QElapsedTimer waited;
            waited.start();
            while (!done_ && !waited.hasExpired(30000)) {
                if (query.exec("select count(*) from pg_stat_activity where datname = "
                               "current_database() and wait_event_type = 'Lock'") &&
                    query.next() && query.value(0).toInt() > 0) {
                    query.finish();
                    server_ = std::make_unique<StoppedServer>();
                    since_.start();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            query.finish();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::atomic<bool> done_{false};
    std::unique_ptr<StoppedServer> server_;
    QElapsedTimer since_;
    std::thread thread_;
};

// Another station holding a lock in an open transaction, on a connection of its own.
struct HeldLock {
    HeldLock(const DatabaseTarget& target, const QString& lock) {
        QString error;
        db = OpenServerConnection("holder", target.server, &error);
        QVERIFY2(db.isOpen() && db.transaction(), qPrintable(error));
        QSqlQuery query(db);
        QVERIFY2(query.exec(lock), qPrintable(query.lastError().text()));
    }
    ~HeldLock() {
        // Its line may have died with the stall; the server then rolls back by itself.
        db.rollback();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
    }
    QSqlDatabase db;
};

// Until the server answers a new line again (a stopped server is given up on a line for ten
// seconds), with a bound.
bool ServerAnswersAgain() {
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(60000)) {
        try {
            QueryRows("select 1");
            return true;
        } catch (const DbError&) {
            QTest::qWait(2000);
        }
    }
    return false;
}

int SampleCount() { return LookupValue("photoinfo", "count(*)", "1=1").toInt(); }

}  // namespace

class TestServerOutage : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(testing_support::ServerRun(),
                 "VERIMOND_TEST_SERVER is not set: run through ctest (test_server_outage_server)");
    }

    // Statements already sent to a server that then stops: each fails within a bound, with
    // the message the staff know, naming the setting file; nothing of it is stored, and the
    // station works again once the server is back.
    void stoppedServerEndsTheWaitingStatement_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("lock");  // what another station holds meanwhile
        QTest::newRow("a read in the program") << "read"
                                               << "lock table customer in access exclusive mode";
        QTest::newRow("an import's write in the program")
            << "import"
            << "lock table photoinfo in exclusive mode";
        QTest::newRow("export --pdf of a command") << "pdf"
                                                   << "lock table print in exclusive mode";
    }
    void stoppedServerEndsTheWaitingStatement() {
        QFETCH(QString, operation);
        QFETCH(QString, lock);
        RuntimeFixture fixture;
        const QString folder = fixture.path() + "/photos";
        for (int i = 0; i < 3; ++i) fixture.writePhoto(QString("photos/%1.jpg").arg(i), 320, 240);
        const customers::ImportOptions options =
            customers::ImportOptionsFromSettings(".jpg,", false);
        const customers::CreatedCustomer customer =
            customers::CreateCustomer({"甲", folder, ""}, options);
        const QString id = QString::number(customer.id);
        for (int i = 3; i < 6; ++i) fixture.writePhoto(QString("photos/%1.jpg").arg(i), 320, 240);
        Execute(
            "insert into xcphoto(customerid, photoid, xcmc) select customerid, min(id), "
            "'精修相册' from photoinfo group by customerid");
        const QString pdf = fixture.file("list.pdf");

        QString told;
        int exitCode = 0;
        QElapsedTimer sinceStop;
        {
            HeldLock held(fixture.database(), lock);
            StopWhenWaiting stall(fixture.database().server);
            const auto resume = qScopeGuard([&stall] {
                if (stall.server()) stall.server()->resume();
            });
            if (operation == "pdf") {
                const testing_support::AdminResult admin =
                    testing_support::Admin({"export", "--id", id, "--pdf", pdf});
                exitCode = admin.exitCode;
                // What the command says; the log lines before it keep the driver's words.
                for (const QString& line : admin.err.split('\n'))
                    if (line.startsWith("verimond-admin: ")) told += line;
            } else {
                try {
                    if (operation == "read")
                        QueryRows("select count(*) from customer");
                    else
                        customers::ImportFolder(id, folder, options);
                } catch (const DbError& error) {
                    told = error.text();
                    exitCode = 1;
                }
            }
            sinceStop = stall.since();
            QVERIFY2(sinceStop.isValid(), "the statement never waited for the lock");
            // A bound of its own: the server's statement limit and a few seconds.
            QVERIFY2(sinceStop.elapsed() < 45000, qPrintable(QString::number(sinceStop.elapsed())));
        }
        QCOMPARE(exitCode, 1);
        QVERIFY2(told.contains(kLost) && told.contains(fixture.file(kSettingFileName)),
                 qPrintable(told));
        QVERIFY2(!told.contains("server closed"), qPrintable(told));

        QVERIFY(ServerAnswersAgain());
        QCOMPARE(SampleCount(), 3);
        QCOMPARE(LookupValue("print", "count(*)", "1=1"), QString("0"));
        QVERIFY(!QFile::exists(pdf));
        // The same work goes through now.
        QCOMPARE(customers::ImportFolder(id, folder, options).added, 3);
    }

    // The server restarted while the station was idle: its next statements, a write and a
    // transaction among them, go through on a new line; one that was under way when the
    // server went fails in the staff's words.
    void restartedServerIsReconnected() {
        RuntimeFixture fixture;
        const QString folder = fixture.path() + "/photos";
        for (int i = 0; i < 3; ++i) fixture.writePhoto(QString("photos/%1.jpg").arg(i), 320, 240);
        const customers::ImportOptions options =
            customers::ImportOptionsFromSettings(".jpg,", false);

        testing_support::RestartServer();
        Execute("insert into xclib(xcmc) values('新')");
        QCOMPARE(LookupValue("xclib", "count(*)", "xcmc='新'"), QString("1"));

        testing_support::RestartServer();
        // The thumbnails are made first; the transaction then begins on a new line.
        const customers::CreatedCustomer customer =
            customers::CreateCustomer({"甲", folder, ""}, options);
        QCOMPARE(customer.samples, 3);

        QString told;
        {
            Transaction transaction;
            AppendRow("xclib", {{"xcmc", "事务中"}});
            testing_support::RestartServer();
            try {
                AppendRow("xclib", {{"xcmc", "事务中"}});
            } catch (const DbError& error) {
                told = error.text();
            }
        }
        QVERIFY2(told.startsWith(kLost) && told.contains(fixture.file(kSettingFileName)),
                 qPrintable(told));
        QCOMPARE(LookupValue("xclib", "count(*)", "xcmc='事务中'"), QString("0"));
        QCOMPARE(SampleCount(), 3);
    }
};

QTEST_MAIN(TestServerOutage)
#include "test_server_outage.moc"
