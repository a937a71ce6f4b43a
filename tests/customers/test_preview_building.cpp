// Building customers' previews: a customer's photo files in display order, at once for a
// script, and in the background of the program on idle threads that give way to browsing;
// the photos decoded on the way put right thumbnails that show them as they were before an
// edit.

#include <sched.h>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

#include "customers/photo_import.h"
#include "customers/preview_building.h"
#include "data/connection.h"
#include "images/camera_thumbnail.h"
#include "images/thumbnail.h"
#include "support/camera_photos.h"
#include "support/log_capture.h"
#include "support/runtime_fixture.h"

using customers::PreviewBuilder;
using customers::PreviewsResult;
using images::Orientation;
using images::PreviewStore;
using testing_support::RuntimeFixture;

namespace {

const QSize kScreen(320, 240);

// Writes count photos named p0.jpg onward in folder and returns their paths in the order written.
// Each is 8 pixels wider than the one before (3 photos give 800, 808 and 816 by 600), so no two
// are alike.
QStringList WritePhotos(RuntimeFixture& fixture, const QString& folder, int count) {
    QStringList photos;
    for (int i = 0; i < count; ++i)
        photos << fixture.writePhoto(QString("%1/p%2.jpg").arg(folder).arg(i), 800 + 8 * i, 600);
    return photos;
}

// A photo as a camera writes it, with the camera's preview of `shot` in its EXIF block and
// `stored` as its pixels: an edit that kept the EXIF block, when the two differ.
QString WriteCameraPhoto(const QString& path, const QImage& shot, const QImage& stored) {
    testing_support::CameraExif exif;
    exif.preview = testing_support::CameraPreviewJpeg(shot);
    return testing_support::WriteBytes(
        path, testing_support::CameraJpeg(stored.convertToFormat(QImage::Format_RGB32), exif));
}

// Reads the stored thumbnail bytes of one photoinfo row. A row that no longer exists gives an
// empty QByteArray, so a deleted sample compares as empty rather than failing the query.
QByteArray StoredThumbnail(qint64 sampleId) {
    const data::Rows rows =
        data::QueryRows(QString("select photofile from photoinfo where id=%1").arg(sampleId));
    return rows.empty() ? QByteArray() : rows[0].value(0).toByteArray();
}

// The customer's photoinfo ids in ascending order. The tests index into this list expecting
// imported rows first and rows inserted afterwards at the end.
QList<qint64> SampleIds(qint64 customerId) {
    QList<qint64> ids;
    for (const QSqlRecord& row : data::QueryRows(
             QString("select id from photoinfo where customerid=%1 order by id").arg(customerId)))
        ids << row.value(0).toLongLong();
    return ids;
}

}  // namespace

class PreviewBuildingTest : public QObject {
    Q_OBJECT

  private slots:
    // SamplePhotoFiles must follow odrnum rather than the import order, give each file once, leave
    // out other customers' photos, and return an empty list for a customer with no rows.
    void samplePhotoFilesComeInDisplayOrderOnce() {
        RuntimeFixture fixture;
        const QStringList photos = WritePhotos(fixture, "shoot", 3);
        WritePhotos(fixture, "other", 1);
        testing_support::AddCustomer(1);
        testing_support::AddCustomer(2);
        QCOMPARE(customers::ImportFolder("1", fixture.file("shoot"), {}).added, 3);
        QCOMPARE(customers::ImportFolder("2", fixture.file("other"), {}).added, 1);
        // Shown last to first, and the first photo a second time.
        data::Execute("update photoinfo set odrnum=10-odrnum where customerid=1");
        data::Execute(
            "insert into photoinfo(customerid,odrnum,filename,photofile) select customerid,"
            "100,filename,photofile from photoinfo where customerid=1 and odrnum=9");
        QCOMPARE(customers::SamplePhotoFiles(1), QStringList({photos[2], photos[1], photos[0]}));
        // Customer 3 was never added, so there are no rows and the list is empty.
        QCOMPARE(customers::SamplePhotoFiles(3), QStringList());
    }

    void buildPreviewsBuildsTheMissingOnesAndCountsFailures() {
        // Database::None: BuildPreviews works only on the files and the store, without any
        // database.
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QStringList photos = WritePhotos(fixture, "shoot", 5);
        // A path with no file behind it, at index 2, so the real photos now sit at indices 0, 1,
        // 3, 4 and 5.
        photos.insert(2, fixture.file("shoot/gone.jpg"));
        QFile text(fixture.file("shoot/notes.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        photos << text.fileName();
        PreviewStore store(fixture.file("previews"), kScreen);
        // Building photos[0] beforehand makes the run count it as already present rather than
        // made. That gives made 4 (indices 1, 3, 4 and 5), already 1 and failed 2, 7 in all.
        QVERIFY(store.Build(photos[0], Orientation::AsTaken).outcome ==
                PreviewStore::Outcome::Made);

        QList<int> dones;
        // The callback records whether it ever ran off the caller's thread. BuildPreviews is
        // expected to do all its work and reporting before it returns.
        const Qt::HANDLE caller = QThread::currentThreadId();
        bool elsewhere = false;
        const PreviewsResult result = customers::BuildPreviews(
            store, photos, Orientation::AsTaken, [&](int done, int total, const QString&) {
                QCOMPARE(total, 7);
                elsewhere |= QThread::currentThreadId() != caller;
                dones << done;
            });
        QVERIFY(!elsewhere);
        QCOMPARE(result.photos, 7);
        QCOMPARE(result.made, 4);
        QCOMPARE(result.already, 1);
        // Both failures are listed by path in input order: the missing file, then the text file
        // posing as a JPEG.
        QCOMPARE(result.failed, QStringList({photos[2], photos[6]}));
        QCOMPARE(result.skipped, 0);
        // Done counts never go back and end at the total. Failed photos therefore count as done as
        // well.
        QVERIFY(std::is_sorted(dones.begin(), dones.end()));
        QCOMPARE(dones.last(), 7);
        for (const QString& photo : {photos[0], photos[1], photos[3], photos[4], photos[5]})
            QVERIFY(store.Find(photo, Orientation::AsTaken));

        // A second run finds all five previews in the store and makes none.
        const PreviewsResult again = customers::BuildPreviews(store, photos, Orientation::AsTaken);
        QCOMPARE(again.made, 0);
        QCOMPARE(again.already, 5);
    }

    void buildingStopsWhenTheStoreIsFullOfTheSetsOwnPreviews() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QStringList photos = WritePhotos(fixture, "shoot", 8);
        PreviewStore measure(fixture.file("measure"), kScreen);
        // Bytes of one preview, measured in a separate store so the real store starts empty. Both
        // use kScreen, so the sizes match.
        const qint64 one = measure.Build(photos[0], Orientation::AsTaken).bytes;
        // Room for about three previews.
        PreviewStore store(fixture.file("previews"), kScreen, one * 7 / 2);
        const PreviewsResult result = customers::BuildPreviews(store, photos, Orientation::AsTaken);
        // On failure the message shows how many were made.
        QVERIFY2(result.skipped > 0, qPrintable(QString::number(result.made)));
        // Every photo is either made or skipped; none fails, because all eight are readable.
        QCOMPARE(result.made + result.skipped, 8);
        QVERIFY(result.failed.isEmpty());
        // Every preview made is still there: none pushed out another of the set.
        int there = 0;
        for (const QString& photo : photos) there += store.Has(photo, Orientation::AsTaken);
        QCOMPARE(there, result.made);
        // The budget is kept even though some of the set could not be stored.
        QVERIFY(store.UsedBytes() <= store.budget());
    }

    void builderBuildsInTheBackgroundOnIdleThreads() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QStringList first = WritePhotos(fixture, "first", 4);
        const QStringList second = WritePhotos(fixture, "second", 3);
        auto store = std::make_shared<PreviewStore>(fixture.file("previews"), kScreen);
        // asked counts every decode. notIdle counts the decodes run on a thread whose scheduling
        // policy is not SCHED_IDLE.
        std::atomic<int> asked{0}, notIdle{0};
        PreviewBuilder builder(store);
        builder.SetDecodeHook([&](const QString&) {
            ++asked;
            // sched_getscheduler(0) asks about the calling thread. It is therefore the builder's
            // worker that is checked here, not the test thread.
            if (sched_getscheduler(0) != SCHED_IDLE) ++notIdle;
        });
        QSignalSpy progress(&builder, &PreviewBuilder::progress);
        QSignalSpy finished(&builder, &PreviewBuilder::finished);
        // Three customers are queued at once, the second with the other orientation, to check that
        // they are built one after another in queue order.
        builder.Queue(7, first, Orientation::AsTaken);
        builder.Queue(8, second, Orientation::AsStored);
        // An empty list still gives a finished signal. That is why three are awaited below.
        builder.Queue(9, {}, Orientation::AsTaken);  // a customer without samples
        // Queue alone makes the builder busy, before any work is seen.
        QVERIFY(builder.busy());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 30000);
        QVERIFY(!builder.busy());
        // The empty customer is dropped so the remaining two can be indexed by queue position.
        finished.removeIf([](const QList<QVariant>& f) { return f[0].toLongLong() == 9; });

        // In queue order, each with all its photos.
        QCOMPARE(finished[0][0].toLongLong(), 7);
        QCOMPARE(finished[1][0].toLongLong(), 8);
        QCOMPARE(finished[0][1].value<PreviewsResult>().made, 4);
        QCOMPARE(finished[1][1].value<PreviewsResult>().made, 3);
        // The progress arguments are customer id, done and total. Each customer is announced with
        // 0 done before its first photo.
        QCOMPARE(progress.first(), QVariantList({7, 0, 4}));
        QCOMPARE(progress.last(), QVariantList({8, 3, 3}));
        QVERIFY(progress.contains(QVariantList({7, 4, 4})));
        for (const QString& photo : first) QVERIFY(store->Find(photo, Orientation::AsTaken));
        // Previews are kept apart by orientation: each customer's photos are found under the
        // orientation it was queued with.
        for (const QString& photo : second) QVERIFY(store->Find(photo, Orientation::AsStored));
        QVERIFY(asked.load() > 0);
        // All decodes ran on idle-priority threads.
        QCOMPARE(notIdle.load(), 0);
    }

    void aStepAbandonsTheDecodeInFlightUntilBrowsingRests() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QStringList photos = WritePhotos(fixture, "shoot", 3);
        auto store = std::make_shared<PreviewStore>(fixture.file("previews"), kScreen);
        QSemaphore decoding, stepped;
        std::atomic<bool> held{false};
        PreviewBuilder builder(store);
        // The first decode waits half-way until the customer has taken a step.
        builder.SetDecodeHook([&](const QString&) {
            // exchange returns the previous value, so only the first decode blocks. The retry of
            // the abandoned photo and every later decode pass straight through.
            if (held.exchange(true)) return;
            decoding.release();
            stepped.acquire();
        });
        QSignalSpy finished(&builder, &PreviewBuilder::finished);
        builder.Queue(1, photos, Orientation::AsTaken);
        // Waits until the builder is inside its first decode, so that Browsing() lands while that
        // decode is in flight.
        QVERIFY(decoding.tryAcquire(1, 30000));
        builder.Browsing();
        QElapsedTimer sinceStep;
        // The timer starts before the decode is let go, so elapsed time covers everything since
        // the step.
        sinceStep.start();
        stepped.release();

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        const PreviewsResult result = finished[0][1].value<PreviewsResult>();
        QVERIFY(result.abandoned >= 1);
        // All three are made in the end, the abandoned one included.
        QCOMPARE(result.made, 3);
        QVERIFY(result.failed.isEmpty());
        // The abandoned photo was taken up only once browsing had rested.
        QVERIFY2(sinceStep.elapsed() >= 1400, qPrintable(QString::number(sinceStep.elapsed())));
    }

    // A photo edited after the import (negated, keeping the camera's preview of it as shot,
    // which the import trusted) has its stored thumbnails replaced once a preview build decodes
    // it, in the background of the program and for a script alike; the program is told which
    // samples changed. A photo as shot keeps its thumbnail.
    void editedPhotosThumbnailIsReplacedWhenDecoded_data() {
        // true runs the build through a PreviewBuilder; false runs it through BuildPreviews, as a
        // script would.
        QTest::addColumn<bool>("background");
        QTest::newRow("in the background") << true;
        QTest::newRow("for a script") << false;
    }
    void editedPhotosThumbnailIsReplacedWhenDecoded() {
        QFETCH(bool, background);
        RuntimeFixture fixture;
        const QImage shot = testing_support::ColourfulImage(1200, 900);
        QImage negated = shot;
        negated.invertPixels();
        // a.jpg carries the camera's preview of the shot but negated pixels, so its EXIF preview
        // no longer matches what is stored. b.jpg is mirrored in both, so it is unedited.
        const QString edited = WriteCameraPhoto(fixture.file("shoot/a.jpg"), shot, negated);
        WriteCameraPhoto(fixture.file("shoot/b.jpg"), shot.mirrored(true, false),
                         shot.mirrored(true, false));
        testing_support::AddCustomer(1);
        QCOMPARE(customers::ImportFolder("1", fixture.file("shoot"), {}).added, 2);
        // The same photo shown a second time.
        data::Execute(
            "insert into photoinfo(customerid,odrnum,filename,photofile) select customerid,"
            "100,filename,photofile from photoinfo where customerid=1 and odrnum=1");
        const QList<qint64> ids = SampleIds(1);  // a, b, a again
        QCOMPARE(ids.size(), 3);
        const QByteArray before = StoredThumbnail(ids[0]);
        const QByteArray asShot = StoredThumbnail(ids[1]);
        // The import made a.jpg's thumbnail from the EXIF preview, that is, from the shot as taken
        // rather than the negated pixels.
        QCOMPARE(before,
                 *images::MakeThumbnailFromCamera(edited, false, 100, Orientation::AsTaken));

        auto store = std::make_shared<PreviewStore>(fixture.file("previews"), kScreen);
        if (background) {
            PreviewBuilder builder(store);
            QSignalSpy replaced(&builder, &PreviewBuilder::thumbnailReplaced);
            QSignalSpy finished(&builder, &PreviewBuilder::finished);
            builder.Queue(1, customers::SamplePhotoFiles(1), Orientation::AsTaken);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(replaced.size(), 2, 10000);
            // Each signal carries the customer id and the sample id: one for a, and one for the
            // copy of a shown a second time.
            QCOMPARE(replaced[0], QVariantList({1, ids[0]}));
            QCOMPARE(replaced[1], QVariantList({1, ids[2]}));
        } else {
            const PreviewsResult result = customers::BuildPreviews(
                *store, customers::SamplePhotoFiles(1), Orientation::AsTaken, {}, 1);
            QCOMPARE(result.made, 2);
            // thumbnails counts the replaced samples: a and its copy.
            QCOMPARE(result.thumbnails, 2);
        }
        const QByteArray after = StoredThumbnail(ids[0]);
        QVERIFY(after != before);
        // Both samples that show a now hold the same new thumbnail.
        QCOMPARE(StoredThumbnail(ids[2]), after);
        // The new thumbnail looks like one remade from the stored pixels. The two are compared as
        // decoded BMP images, not byte for byte.
        QVERIFY(images::ThumbnailsAlike(
            QImage::fromData(after, "BMP"),
            QImage::fromData(*images::RemakeThumbnail(edited, false, 100, Orientation::AsTaken),
                             "BMP")));
        // b's thumbnail, made from an EXIF preview that matches its pixels, is kept as it was.
        QCOMPARE(StoredThumbnail(ids[1]), asShot);
    }

    // The replacement holds only while the sample still shows that photo: a sample deleted
    // meanwhile is not made again, one that shows another photo now is left alone.
    void replacementLeavesSamplesThatChangedMeanwhileAlone() {
        RuntimeFixture fixture;
        const QImage shot = testing_support::ColourfulImage(1200, 900);
        QImage negated = shot;
        negated.invertPixels();
        const QString edited = WriteCameraPhoto(fixture.file("shoot/a.jpg"), shot, negated);
        testing_support::AddCustomer(1);
        QCOMPARE(customers::ImportFolder("1", fixture.file("shoot"), {}).added, 1);
        const qint64 id = SampleIds(1).first();
        // The negated pixels scaled down, used as the picture ReplaceStaleThumbnails is given.
        const QImage picture = negated.scaled(210, 158);

        // The sample now names another file, so a call for the edited photo's path matches no row.
        data::Execute(QString("update photoinfo set filename='elsewhere.jpg' where id=%1").arg(id));
        const QByteArray kept = StoredThumbnail(id);
        QVERIFY(customers::ReplaceStaleThumbnails(1, edited, picture, negated.size(),
                                                  Orientation::AsTaken)
                    .empty());
        // The thumbnail of the changed sample is untouched.
        QCOMPARE(StoredThumbnail(id), kept);

        data::Execute(QString("delete from photoinfo where id=%1").arg(id));
        // With the row deleted, a call for its new file name finds nothing and does not insert a
        // row, so the table stays empty.
        QVERIFY(customers::ReplaceStaleThumbnails(1, "elsewhere.jpg", picture, negated.size(),
                                                  Orientation::AsTaken)
                    .empty());
        QCOMPARE(data::QueryRows("select count(*) from photoinfo")[0].value(0).toInt(), 0);
    }

    // A photo that cannot be read is tried again each time its customer is queued, and
    // warned of once.
    void brokenPhotoIsWarnedOfOncePerRun() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        QStringList photos = WritePhotos(fixture, "shoot", 2);
        QFile text(fixture.file("shoot/broken.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        photos << text.fileName();
        auto store = std::make_shared<PreviewStore>(fixture.file("previews"), kScreen);
        // Captures warnings logged under this category, so they can be counted across all three
        // runs.
        testing_support::LogCapture log("verimond.customers");
        PreviewBuilder builder(store);
        QSignalSpy finished(&builder, &PreviewBuilder::finished);
        for (int round = 1; round <= 3; ++round) {
            builder.Queue(1, photos, Orientation::AsTaken);
            // Each run is allowed to finish before the next is queued, so the three runs stay
            // separate.
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round, 30000);
            QCOMPARE(finished.last()[1].value<PreviewsResult>().failed,
                     QStringList{text.fileName()});
        }
        // Three failures of the same file, yet only one warning names it.
        QCOMPARE(log.warnings().filter(text.fileName()).size(), 1);
    }

    void destroyingTheBuilderStopsIt() {
        RuntimeFixture fixture(RuntimeFixture::Database::None);
        const QStringList photos = WritePhotos(fixture, "shoot", 6);
        auto store = std::make_shared<PreviewStore>(fixture.file("previews"), kScreen);
        {
            PreviewBuilder builder(store);
            // Browsing() right away puts the builder into its resting wait, so the queued customer
            // is still pending when the scope ends.
            builder.Browsing();  // resting: nothing is started before it goes
            builder.Queue(1, photos, Orientation::AsTaken);
        }
        // The builder's destruction left no preview behind: no build went on without it.
        for (const QString& photo : photos) QVERIFY(!store->Has(photo, Orientation::AsTaken));
    }
};

QTEST_GUILESS_MAIN(PreviewBuildingTest)
#include "test_preview_building.moc"
