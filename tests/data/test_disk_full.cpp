// A disk that fills up under the database: on a real, small file system (a tmpfs mounted for
// the case, so root only), filled to the last byte. Whatever runs out of room says so, in
// the staff's words, naming the folder whose disk is full.

#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "customers/customer_records.h"
#include "customers/photo_import.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/file_system.h"
#include "data/records.h"
#include "data/schema.h"
#include "support/admin_process.h"
#include "support/runtime_fixture.h"

using namespace data;

namespace {

// A tmpfs of a few megabytes, mounted for one case and gone with it.
class SmallDisk {
  public:
    SmallDisk() {
        if (!point_.isValid()) return;
        mounted_ = ::mount("verimond-test", QFile::encodeName(point_.path()).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV, "size=3m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(point_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString path() const { return point_.path(); }

    // Writes a file until the disk refuses another byte.
    void Fill() {
        QFile filler(QDir(path()).filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const int chunk : {65536, 4096, 512, 1}) {
            const QByteArray bytes(chunk, 'x');
            while (filler.write(bytes) == chunk) {
            }
            filler.unsetError();
        }
        QVERIFY(FolderOutOfSpace(path()));
    }

  private:
    QTemporaryDir point_;
    bool mounted_ = false;
};

const char* const kNotOurs = "不是本程序的数据库文件";

}  // namespace

class TestDiskFull : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (::geteuid() != 0) QSKIP("mounting a small file system needs root");
        SmallDisk probe;
        if (!probe.mounted()) QSKIP("no tmpfs can be mounted here");
    }

    // The studio's runtime folder on the full disk, the photos elsewhere: whatever meets the
    // full disk says that it is full, naming the folder, and stores nothing. A command
    // opening the database then finds no room for its log's shared memory; the program that
    // had it open before finds none for the log itself; a backup and a restore none for
    // their copies.
    void fullDiskIsNamed_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("import by a command opening the database") << "command";
        QTest::newRow("import in the program that had it open") << "program";
        QTest::newRow("backup") << "backup";
        QTest::newRow("restore") << "restore";
    }
    void fullDiskIsNamed() {
        QFETCH(QString, what);
        SmallDisk disk;
        QVERIFY(disk.mounted());
        const QString studio = QDir(disk.path()).filePath("studio");
        QCOMPARE(testing_support::Admin({"init", studio}).exitCode, 0);
        testing_support::RuntimeFixture photos(testing_support::RuntimeFixture::Database::None);
        for (int i = 0; i < 12; ++i) photos.writePhoto(QString("shoot/%1.jpg").arg(i), 640, 480);
        const QString shoot = photos.file("shoot");
        const QString database = QDir(studio).filePath(kDatabaseFileName);
        const auto admin = [&](const QStringList& args) {
            QDir::setCurrent(studio);
            const testing_support::AdminResult result = testing_support::Admin(args);
            QDir::setCurrent(photos.path());
            return result;
        };
        // A copy of the database elsewhere to restore from.
        const QString copy = photos.file("copy.dll");
        QVERIFY(QFile::copy(database, copy));

        QString told;
        if (what == "program") {
            QCOMPARE(OpenConnection(database), OpenResult::Opened);
            const auto close = qScopeGuard([] { CloseConnection(); });
            QCOMPARE(LookupValue("customer", "count(*)", "1=1"), QString("0"));
            disk.Fill();
            try {
                customers::CreateCustomer({"甲", shoot, ""},
                                          customers::ImportOptionsFromSettings(".jpg,", false));
            } catch (const DbError& error) {
                told = error.text();
            }
        } else {
            disk.Fill();
            const testing_support::AdminResult result =
                what == "command"  ? admin({"import", "--name", "甲", "--folder", shoot})
                : what == "backup" ? admin({"backup"})
                                   : admin({"restore", copy});
            QCOMPARE(result.exitCode, 1);
            told = result.err;
        }
        const QString full = DiskFullText(what == "backup" ? studio + "/backup" : studio);
        QVERIFY2(told.contains(full), qPrintable(told));
        QVERIFY2(!told.contains(kNotOurs) && !told.contains("disk is full"), qPrintable(told));

        // Room again: the database is as it was, and the import goes through.
        QVERIFY(QFile::remove(QDir(disk.path()).filePath("filler")));
        QCOMPARE(OpenConnection(database), OpenResult::Opened);
        QCOMPARE(LookupValue("customer", "count(*)", "1=1"), QString("0"));
        QCOMPARE(customers::CreateCustomer({"甲", shoot, ""},
                                           customers::ImportOptionsFromSettings(".jpg,", false))
                     .samples,
                 12);
        CloseConnection();
    }
};

QTEST_MAIN(TestDiskFull)
#include "test_disk_full.moc"
