// A photo edited after its camera made the preview the import trusted: once the workspace's
// preview building has decoded it, the strip shows the thumbnail put right, without a
// restart.

#include <QApplication>
#include <QtTest>

#include "customers/customer_records.h"
#include "customers/photo_import.h"
#include "data/connection.h"
#include "images/thumbnail.h"
#include "support/camera_photos.h"
#include "support/workspace_fixture.h"

using namespace testing_support;

namespace {

// A photo as a camera writes it, with its preview of `shot` and `stored` as its pixels.
void WriteCameraPhoto(const QString& path, const QImage& shot, const QImage& stored) {
    CameraExif exif;
    exif.preview = CameraPreviewJpeg(shot);
    WriteBytes(path, CameraJpeg(stored.convertToFormat(QImage::Format_RGB32), exif));
}

QImage Shown(const QLabel* cell) {
    return cell->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestEditedPhotos : public QObject {
    Q_OBJECT

  private slots:
    void stripShowsTheThumbnailPutRight() {
        WorkspaceFixture f;
        const QImage shot = ColourfulImage(1200, 900);
        QImage negated = shot;
        negated.invertPixels();
        WriteCameraPhoto(f.file("shoot/1.jpg"), shot, negated);
        WriteCameraPhoto(f.file("shoot/2.jpg"), shot, shot);
        const auto created =
            customers::CreateCustomer({"修过的", f.file("shoot"), QString()},
                                      customers::ImportOptionsFromSettings(".jpg,", false));
        f.workspace().FillCustomerList();
        QLabel* edited = f.control<QLabel>("disimg", 1);
        QLabel* asShot = f.control<QLabel>("disimg", 2);
        f.choose(QString::number(created.id));
        // The camera's thumbnail, of the photo before the edit.
        const QImage before = Shown(edited);
        QVERIFY(images::ThumbnailsAlike(before, Shown(asShot)));

        // The customer chosen has its previews built in the background.
        QTRY_VERIFY_WITH_TIMEOUT(Shown(edited) != before, 30000);
        const std::optional<QByteArray> decoded = images::RemakeThumbnail(
            f.file("shoot/1.jpg"), false, 100, images::Orientation::AsTaken);
        QVERIFY(decoded);
        // The cell is the stored thumbnail fitted to its size on this screen.
        const QImage wanted =
            QImage::fromData(*decoded, "BMP")
                .scaled(before.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(images::ThumbnailsAlike(Shown(edited), wanted));
        QCOMPARE(Shown(asShot), before);
    }
};

QTEST_MAIN(TestEditedPhotos)
#include "test_edited_photos.moc"
