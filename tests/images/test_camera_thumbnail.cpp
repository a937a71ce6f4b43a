// Thumbnails from the camera's own preview: trusted only when it shows the photo as it is,
// drawn where and as a decode of the photo would be, and read from the head of the file
// alone. Whatever is doubtful or broken falls back to the decode.

#include <QPainter>
#include <QStringEncoder>
#include <QtTest>

#include "customers/photo_import.h"
#include "data/connection.h"
#include "images/camera_thumbnail.h"
#include "images/demo_photo.h"
#include "images/preview_store.h"
#include "images/thumbnail.h"
#include "support/camera_photos.h"
#include "support/hostile_files.h"
#include "support/oriented_photos.h"
#include "support/runtime_fixture.h"

using images::Orientation;
using testing_support::CameraExif;
using testing_support::RuntimeFixture;

namespace {

// Placeholder path handed to images::MakeThumbnail, which takes the place of a photo that cannot
// be decoded; the tests compare against that decode path.
const QString kPlaceholder = QStringLiteral("photo/Thumbnails_nophoto.jpg");

// Thumbnails from both the camera path and the decode path come back as BMP bytes, so every
// comparison first turns them back into a QImage.
QImage FromBmp(const QByteArray& bmp) { return QImage::fromData(bmp, "BMP"); }

// Where the photo lies in a thumbnail: everything that is not the grey ground.
QRect PhotoIn(const QImage& thumbnail) {
    // Starts as a null rectangle and grows by union with each pixel that differs from the margin
    // colour. A thumbnail that is all margin gives an empty rectangle back.
    QRect found;
    // Alpha is masked off on both sides, so only RGB decides whether a pixel is ground or photo.
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x)
            if ((thumbnail.pixel(x, y) & 0xFFFFFF) != (images::kThumbnailMargin.rgb() & 0xFFFFFF))
                found |= QRect(x, y, 1, 1);
    return found;
}

// Mean difference of the channels of two pictures over `area`.
double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
    // Sums absolute channel differences as 64-bit, since a full 105x80 area adds up to
    // 105*80*3*255, and larger areas would grow past 32 bits.
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels times the pixel count, giving a mean per channel on the 0..255
    // scale. For example, a sum of 25200 over a 105x80 area gives 1.0.
    return double(sum) / (3.0 * area.width() * area.height());
}

// Bytes read by this thread so far, as the kernel counts them.
qint64 BytesReadByThisThread() {
    // Linux per-thread I/O counters. rchar counts bytes passed through read calls, page cache hits
    // included, so a file read from the cache still counts.
    QFile io(QStringLiteral("/proc/thread-self/io"));
    // Gives -1 when the counters cannot be read, as on systems without /proc.
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The demo picture, which has the grain and colours of a studio photo.
QImage Picture(QSize size, int seed = 1) {
    // Same size and seed always give the same picture, so rows built from one seed are comparable.
    return images::MakeDemoPhoto(size.width(), size.height(), seed, QStringLiteral("样片"));
}

// Writes the camera's own preview of `stored` into the EXIF block of a camera-style JPEG of the
// same pixels. The result is a file whose preview shows the photo as it is.
QByteArray WithPreview(const QImage& stored, CameraExif exif = {}) {
    exif.preview = testing_support::CameraPreviewJpeg(stored);
    return testing_support::CameraJpeg(stored, exif);
}

// The photo's preview with its scan data damaged, and its length kept.
QByteArray DamagedPreview(const QImage& stored) {
    QByteArray preview = testing_support::CameraPreviewJpeg(stored);
    // Flips the bits of every fifth byte from the middle onward, which damages the scan data while
    // leaving the headers readable. It stops two bytes short of the end, so the final two bytes,
    // where a JPEG keeps its end marker, stay as they were. The length does not change, so offsets
    // in the EXIF block still point at the whole preview.
    for (int i = preview.size() / 2; i < preview.size() - 2; i += 5)
        preview[i] = char(preview[i] ^ 0x5A);
    return preview;
}

}  // namespace

class CameraThumbnailTest : public QObject {
    Q_OBJECT
  private slots:
    void signOfEditing_data();
    void signOfEditing();
    void bandsAreCutAway_data();
    void bandsAreCutAway();
    void trustedPreviewIsDrawnAsTheDecode_data();
    void trustedPreviewIsDrawnAsTheDecode();
    void doubtfulOrBrokenPreviewIsRefused_data();
    void doubtfulOrBrokenPreviewIsRefused();
    void onlyTheHeadIsRead();
    void importTakesTrustedPreviewsAndDecodesTheRest();
    void editThatKeptTheCameraPreviewIsSeenOnTheDecode_data();
    void editThatKeptTheCameraPreviewIsSeenOnTheDecode();

  private:
    // Gives each test a scratch place for files; fixture_.file() turns relative names into paths
    // there.
    RuntimeFixture fixture_;
};

void CameraThumbnailTest::signOfEditing_data() {
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("dateTimeOriginal");
    QTest::addColumn<QString>("software");
    QTest::addColumn<QString>("processingSoftware");
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<bool>("photoshopBlock");
    QTest::addColumn<bool>("edited");
    // Every row uses this as DateTimeOriginal, so the rows differ only in the write date, the
    // software names, the XMP and the Photoshop block.
    const QString shot = "2026:12:10 10:20:30";
    const auto row = [&](const char* name, const QString& dateTime, const QString& software,
                         const QString& processing, const QByteArray& xmp, bool block,
                         bool edited) {
        QTest::newRow(name) << dateTime << shot << software << processing << xmp << block << edited;
    };
    // The write date equals the shot date and the software is a camera firmware string, so these
    // rows show no edit.
    row("as shot", shot, "Ver.1.00", "", "", false, false);
    row("firmware", shot, "Firmware 2.1.0", "", "", false, false);
    // Even one second between shooting and writing counts as an edit.
    row("written a second later", "2026:12:10 10:20:31", "Ver.1.00", "", "", false, true);
    row("written next year", "2027:01:02 08:00:00", "", "", "", false, true);
    // A write date earlier than the shot is not taken as a sign of editing, and neither are the
    // blank and all-zero dates below.
    row("written before the shot", "2026:12:10 10:20:29", "", "", "", false, false);
    row("blank date", "    :  :     :  :  ", "", "", "", false, false);
    row("zero date", "0000:00:00 00:00:00", "", "", "", false, false);
    // The rows below name an editor in Software or ProcessingSoftware. These are recognised by
    // name, non-Latin names included, while a firmware or version string is not.
    row("Photoshop", shot, "Adobe Photoshop 25.0 (Windows)", "", "", false, true);
    row("Lightroom", shot, "Lightroom Classic 13.1", "", "", false, true);
    row("GIMP as processing software", shot, "Ver.1.00", "GIMP 2.10.34", "", false, true);
    row("Capture One", shot, "Capture One 23 Windows", "", "", false, true);
    row("darktable", shot, "darktable 4.6.0", "", "", false, true);
    row("Meitu", shot, "美图秀秀", "", "", false, true);
    row("Nikon-free retouch app", shot, "光影魔术手 4.4", "", "", false, true);
    row("generic editor", shot, "Photo Editor 2.0", "", "", false, true);
    // The firmware looks like a camera's, yet the presence of a Photoshop resource block alone
    // marks the file as edited.
    row("Photoshop resources", shot, "Ver.1.00", "", "", true, true);
    // Camera-written XMP with CreatorTool equal to the firmware and ModifyDate equal to CreateDate
    // is not an edit. The XMP rows after it each add one field that is.
    row("XMP of a camera", shot, "Ver.1.00", "",
        "<x:xmpmeta><rdf:Description xmp:CreatorTool=\"Ver.1.00\" "
        "xmp:CreateDate=\"2026-12-10T10:20:30\" xmp:ModifyDate=\"2026-12-10T10:20:30\"/>"
        "</x:xmpmeta>",
        false, false);
    row("XMP CreatorTool", shot, "Ver.1.00", "",
        "<rdf:Description><xmp:CreatorTool>Adobe Photoshop 25.0</xmp:CreatorTool>"
        "</rdf:Description>",
        false, true);
    row("XMP ModifyDate later", shot, "Ver.1.00", "",
        "<rdf:Description xmp:ModifyDate='2026-12-11T09:00:00+08:00'/>", false, true);
    row("XMP history", shot, "Ver.1.00", "",
        "<xmpMM:History><rdf:Seq><rdf:li stEvt:action=\"saved\"/></rdf:Seq></xmpMM:History>", false,
        true);
    row("XMP raw develop settings", shot, "Ver.1.00", "",
        "<rdf:Description crs:Exposure2012=\"+0.50\"/>", false, true);
}

void CameraThumbnailTest::signOfEditing() {
    QFETCH(QString, dateTime);
    QFETCH(QString, dateTimeOriginal);
    QFETCH(QString, software);
    QFETCH(QString, processingSoftware);
    QFETCH(QByteArray, xmp);
    QFETCH(bool, photoshopBlock);
    QFETCH(bool, edited);
    const QString sign = images::SignOfEditing(
        {dateTime, dateTimeOriginal, software, processingSoftware, xmp, photoshopBlock});
    // An empty sign means no edit was found. On failure, the message shows the sign that was
    // found, or "no sign".
    QVERIFY2(sign.isEmpty() != edited, qPrintable(sign.isEmpty() ? "no sign" : sign));
}

// Previews as cameras encode them (JPEG, 4:2:0), bands with JPEG's ringing next to bright
// pictures included.
void CameraThumbnailTest::bandsAreCutAway_data() {
    // Each preview is decoded from the same JPEG a camera-style writer produces for a 160x120
    // cell, so compression ringing near the bands is present.
    QTest::addColumn<QImage>("preview");
    QTest::addColumn<QRect>("picture");
    const QSize cell(160, 120);
    const auto banded = [&](const QImage& stored) {
        return QImage::fromData(testing_support::CameraPreviewJpeg(stored, cell), "JPEG");
    };
    QImage white(1500, 1000, QImage::Format_RGB32);
    white.fill(Qt::white);
    // 3:2 in 4:3: 160 x 106.7 between bands of 6.7 rows.
    QTest::newRow("3:2 photo") << banded(Picture({1500, 1000})) << QRect(0, 6, 160, 107);
    QTest::newRow("3:2 white") << banded(white) << QRect(0, 6, 160, 107);
    // 2:3 in 160x120: full height 120 and width 80, leaving 40 columns of band on each side.
    QTest::newRow("2:3 photo") << banded(Picture({1000, 1500})) << QRect(40, 0, 80, 120);
    // 4:3 fills the cell, so no band should be cut.
    QTest::newRow("4:3 photo") << banded(Picture({1600, 1200})) << QRect(0, 0, 160, 120);
    // Near-black along one side only is part of the picture, not a band.
    QImage darkTop = Picture({1600, 1200});
    // Paints the top sixth near-black. The picture is 4:3 and fills the cell, so there is dark on
    // the top edge only; a band is expected to mirror on the opposite side, and a single dark side
    // is kept as picture.
    QPainter(&darkTop).fillRect(QRect(0, 0, 1600, 200), QColor(4, 4, 4));
    QTest::newRow("dark top") << banded(darkTop) << QRect(0, 0, 160, 120);
    QImage black(160, 120, QImage::Format_RGB32);
    black.fill(Qt::black);
    // An all-black preview leaves no picture to find, and an empty rectangle is expected.
    QTest::newRow("all black") << banded(black) << QRect();
}

void CameraThumbnailTest::bandsAreCutAway() {
    QFETCH(QImage, preview);
    QFETCH(QRect, picture);
    const QRect found = images::PictureInsideBands(preview);
    // An empty expected rectangle means the function must find nothing at all.
    if (picture.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(QString("found %1,%2 %3x%4")
                                                 .arg(found.x())
                                                 .arg(found.y())
                                                 .arg(found.width())
                                                 .arg(found.height())));
        return;
    }
    // Within a row or column of rounding on each side.
    QVERIFY2(qAbs(found.left() - picture.left()) <= 1 && qAbs(found.top() - picture.top()) <= 1 &&
                 qAbs(found.right() - picture.right()) <= 1 &&
                 qAbs(found.bottom() - picture.bottom()) <= 1,
             qPrintable(QString("found %1,%2 %3x%4")
                            .arg(found.x())
                            .arg(found.y())
                            .arg(found.width())
                            .arg(found.height())));
    // Besides each edge lying within a pixel, the found size must also be judged by
    // images::SameShape to match the expected one.
    QVERIFY(images::SameShape(found.size(), picture.size()));
}

void CameraThumbnailTest::trustedPreviewIsDrawnAsTheDecode_data() {
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("asTaken");
    QTest::addColumn<bool>("widescreen");
    // Every row runs twice, once without and once with widescreen, and the camera thumbnail must
    // follow the decode in both.
    for (bool widescreen : {false, true}) {
        const auto row = [&](const char* name, QSize upright, int tag, bool asTaken) {
            QTest::addRow("%s%s", name, widescreen ? ", widescreen" : "")
                << upright << tag << asTaken << widescreen;
        };
        row("3:2 with bands", {1200, 800}, 1, true);
        row("4:3", {1024, 768}, 1, true);
        row("portrait by tag 6", {800, 1200}, 6, true);
        row("portrait by tag 8", {800, 1200}, 8, true);
        // Tag 6, but the thumbnail is drawn as stored. Placement and colours must still match the
        // decode, but the upright-quarters check below is skipped.
        row("tag 6 shown as stored", {800, 1200}, 6, false);
    }
}

void CameraThumbnailTest::trustedPreviewIsDrawnAsTheDecode() {
    QFETCH(QSize, upright);
    QFETCH(int, tag);
    QFETCH(bool, asTaken);
    QFETCH(bool, widescreen);
    const Orientation orientation = asTaken ? Orientation::AsTaken : Orientation::AsStored;
    // The file's pixels come from the quarters test picture and the orientation tag, and its
    // preview is made from those same stored pixels.
    const QImage stored =
        testing_support::StoredPixels(testing_support::QuartersImage(upright), tag);
    CameraExif exif;
    exif.orientation = tag;
    const QString path = testing_support::WriteBytes(
        fixture_.file(QString("trusted/%1.jpg").arg(QTest::currentDataTag())),
        WithPreview(stored, exif));

    QString why;
    const std::optional<QByteArray> camera =
        images::MakeThumbnailFromCamera(path, widescreen, 80, orientation, &why);
    QVERIFY2(camera, qPrintable(why));
    const QImage fromCamera = FromBmp(*camera);
    const QImage decoded =
        FromBmp(images::MakeThumbnail(path, widescreen, 80, kPlaceholder, orientation));
    // The canvas is 105x80 in both the widescreen and the plain rows.
    QCOMPARE(fromCamera.size(), QSize(105, 80));

    // The photo rectangles of both thumbnails must lie within one pixel of each other on every
    // edge.
    const QRect expected = PhotoIn(decoded), found = PhotoIn(fromCamera);
    QVERIFY2(qAbs(found.left() - expected.left()) <= 1 && qAbs(found.top() - expected.top()) <= 1 &&
                 qAbs(found.right() - expected.right()) <= 1 &&
                 qAbs(found.bottom() - expected.bottom()) <= 1,
             qPrintable(QString("camera %1,%2 %3x%4, decode %5,%6 %7x%8")
                            .arg(found.x())
                            .arg(found.y())
                            .arg(found.width())
                            .arg(found.height())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.width())
                            .arg(expected.height())));
    // Only when drawn as taken must the camera thumbnail show the quarters the right way up. An
    // empty string from the helper means nothing was found out of place.
    if (asTaken) QCOMPARE(testing_support::QuartersUprightIn(fromCamera, found), QString());
    // Compared only over the overlap of both rectangles, so a one-pixel difference at the edge
    // does not count. The mean per channel must stay under 12 of 255.
    const double difference = MeanDifference(fromCamera, decoded, expected & found);
    QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
}

void CameraThumbnailTest::doubtfulOrBrokenPreviewIsRefused_data() {
    // What the refusal names: each case is refused for its own fault.
    QTest::addColumn<QString>("reason");
    // Raw file bytes. Each row is written under its own data tag before the camera path reads it.
    QTest::addColumn<QByteArray>("file");
    const QImage stored = Picture({1200, 800});
    const QByteArray preview = testing_support::CameraPreviewJpeg(stored);
    // Builds a camera-style file around the good preview of `stored`, then applies a single
    // change, so each row carries exactly one fault.
    const auto camera = [&](const std::function<void(CameraExif&)>& change) {
        CameraExif exif;
        exif.preview = preview;
        change(exif);
        return testing_support::CameraJpeg(stored, exif);
    };
    // The file was written two days after the shot time used by CameraExif.
    QTest::newRow("written later")
        << QString("later than shot")
        << camera([](CameraExif& e) { e.dateTime = "2026:12:12 09:00:00"; });
    QTest::newRow("editor named") << QString("Photoshop") << camera([](CameraExif& e) {
        e.software = "Adobe Photoshop 25.0 (Windows)";
    });
    // Software holds GBK bytes rather than UTF-8, so the editor name must still be recognised in
    // that encoding.
    QTest::newRow("editor named in GBK") << QString("美图") << camera([](CameraExif& e) {
        e.software = QStringEncoder("GBK").encode(QString("美图秀秀 7.0"));
    });
    QTest::newRow("processed by GIMP")
        << QString("GIMP") << camera([](CameraExif& e) { e.processingSoftware = "GIMP 2.10.34"; });
    // The camera part is unchanged; only an XMP segment with an edit history is added.
    QTest::newRow("XMP history")
        << QString("History")
        << testing_support::WithSegment(
               camera([](CameraExif&) {}),
               testing_support::XmpSegment(
                   "<xmpMM:History><rdf:Seq><rdf:li stEvt:action=\"saved\"/>"
                   "</rdf:Seq></xmpMM:History>"));
    QTest::newRow("Photoshop resources")
        << QString("APP13")
        << testing_support::WithSegment(camera([](CameraExif&) {}),
                                        testing_support::PhotoshopSegment());
    // The preview of a 4:3 crop: an edit that kept the preview of another picture.
    QTest::newRow("wrong shape") << QString("shows") << camera([&](CameraExif& e) {
        e.preview = testing_support::CameraPreviewJpeg(stored.copy(100, 0, 1000, 800));
    });
    // The photo is cropped to 1000x750 (4:3), while the preview still shows the whole 3:2 picture.
    QTest::newRow("cropped to 4:3 after") << QString("shows") << [&] {
        CameraExif exif;
        exif.preview = preview;
        return testing_support::CameraJpeg(stored.copy(0, 0, 1000, 750), exif);
    }();
    QTest::newRow("damaged preview")
        << QString("cannot be decoded")
        << camera([&](CameraExif& e) { e.preview = DamagedPreview(stored); });
    // The declared preview length is 300 bytes shorter than the preview, so the data ends before
    // the picture does.
    QTest::newRow("preview cut short")
        << QString("cannot be decoded")
        << camera([](CameraExif& e) { e.previewLengthShift = -300; });
    // The preview offset points 100000 bytes on, outside the EXIF block.
    QTest::newRow("preview beyond the block")
        << QString("no thumbnail") << camera([](CameraExif& e) { e.previewOffsetShift = 100000; });
    // A declared length far past the end of the block must be refused, not read.
    QTest::newRow("preview length beyond the block")
        << QString("no thumbnail")
        << camera([](CameraExif& e) { e.previewLengthShift = 0x7FFFFF00; });
    QTest::newRow("preview too large") << QString("too large") << camera([&](CameraExif& e) {
        e.preview = testing_support::SmallJpeg(800, 600, false, true);
    });
    // An 80x60 preview is smaller than the 105x80 thumbnail it would fill, so it would have to be
    // enlarged.
    QTest::newRow("preview too small for the cell")
        << QString("smaller than its place") << camera([&](CameraExif& e) {
               e.preview = testing_support::CameraPreviewJpeg(stored, QSize(80, 60));
           });
    // The header of an otherwise valid preview claims 60000x60000, and the claimed size alone must
    // cause the refusal.
    QTest::newRow("preview claims 60000") << QString("too large") << camera([&](CameraExif& e) {
        e.preview = testing_support::WithClaimedSize(preview, 60000, 60000);
    });
    QTest::newRow("preview not a JPEG")
        << QString("no JPEG")
        << camera([](CameraExif& e) { e.preview = testing_support::PngClaiming(160, 120); });
    // The EXIF block is written without a preview at all.
    QTest::newRow("no IFD1") << QString("no thumbnail")
                             << camera([](CameraExif& e) { e.preview.clear(); });
    // A plain JPEG with no EXIF segment.
    QTest::newRow("no EXIF") << QString("no EXIF") << testing_support::EncodeJpeg(stored, 90);
    // A progressive main image with a camera EXIF segment added. The camera path accepts baseline
    // photos only, even though the preview itself is good.
    QTest::newRow("progressive photo")
        << QString("baseline")
        << testing_support::WithSegment(testing_support::EncodeJpeg(stored, 90, true),
                                        testing_support::CameraExifSegment([&] {
                                            CameraExif exif;
                                            exif.preview = preview;
                                            return exif;
                                        }()));
}

void CameraThumbnailTest::doubtfulOrBrokenPreviewIsRefused() {
    QFETCH(QString, reason);
    QFETCH(QByteArray, file);
    const QString path = testing_support::WriteBytes(
        fixture_.file(QString("refused/%1.jpg").arg(QTest::currentDataTag())), file);
    QString why;
    // Each row must be refused, and the reason must contain the row's own word, so a file refused
    // for another fault fails its row.
    QVERIFY(!images::MakeThumbnailFromCamera(path, false, 100, Orientation::AsTaken, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void CameraThumbnailTest::onlyTheHeadIsRead() {
    const QImage stored = Picture({1200, 800});
    // A photo followed by 64 MB (of nothing, after its end): the decode reads it all.
    const QString photo =
        testing_support::WriteBytes(fixture_.file("head/long.jpg"), WithPreview(stored));
    // Extends the file to 64 MiB (67,108,864 bytes). The added bytes lie past the JPEG's end, yet
    // a full decode reads them.
    QVERIFY(QFile::resize(photo, qint64(64) << 20));
    // Camera segments before the frame header, past the first 128 KB: read on for it.
    QByteArray segments;
    // Each APP2 segment has the largest length field, 0xFFFF, which counts its own two bytes; that
    // leaves 65533 bytes of payload. With the four marker and length bytes, each segment is 65537
    // bytes, and four of them are 262,148 bytes.
    for (int i = 0; i < 4; ++i)
        segments += QByteArray("\xFF\xE2\xFF\xFF", 4) + QByteArray(0xFFFD, char('a' + i));
    QByteArray late = WithPreview(stored);
    // Reads the big-endian length of the segment that follows the two-byte start marker. Since the
    // length counts its own two bytes, 4 + length is the first byte after that segment.
    const int afterExif = 4 + ((quint8(late[4]) << 8) | quint8(late[5]));
    late.insert(afterExif, segments);
    const QString later = testing_support::WriteBytes(fixture_.file("head/late.jpg"), late);
    // Beyond the hard limit, it is not searched for.
    QByteArray beyond = late;
    // Sixteen more segments, twenty in all, push the frame header far past where the camera path
    // stops looking.
    beyond.insert(afterExif, segments + segments + segments + segments);
    const QString tooLate = testing_support::WriteBytes(fixture_.file("head/beyond.jpg"), beyond);

    // Counts bytes read by the calling thread during `work`. The readers under test run on this
    // thread, so their reads are the ones counted.
    const auto readFor = [](const std::function<void()>& work) {
        const qint64 before = BytesReadByThisThread();
        work();
        return BytesReadByThisThread() - before;
    };
    QString why;
    // The full decode must read at least the whole 64 MiB file.
    QVERIFY(readFor([&] { images::MakeThumbnail(photo, false, 100); }) >= qint64(64) << 20);
    QVERIFY(readFor([&] {
                // The camera path on the same file must stay under 256 KB, though the file is 64
                // MiB.
                QVERIFY2(
                    images::MakeThumbnailFromCamera(photo, false, 100, Orientation::AsTaken, &why),
                    qPrintable(why));
            }) < 256 * 1024);
    // The camera path must read past the 256 KB of segments to reach the frame header, but not
    // more than the head limit plus 64 KB.
    QVERIFY(readFor([&] {
                QVERIFY2(
                    images::MakeThumbnailFromCamera(later, false, 100, Orientation::AsTaken, &why),
                    qPrintable(why));
            }) < images::kMaxCameraHeadBytes + 64 * 1024);
    // The file is refused, and the reading still stays within the limit.
    QVERIFY(readFor([&] {
                QVERIFY(!images::MakeThumbnailFromCamera(tooLate, false, 100, Orientation::AsTaken,
                                                         &why));
            }) < images::kMaxCameraHeadBytes + 64 * 1024);
    // `why` holds the reason from the last call, the one on the file whose header lies too far in.
    QVERIFY2(why.contains("no frame header"), qPrintable(why));
}

// The import keeps its rows and order; each thumbnail is the camera's where that is
// trusted and the decode's everywhere else, and all are the decode's when switched off.
// Thumbnails made again are made the same way.
void CameraThumbnailTest::importTakesTrustedPreviewsAndDecodesTheRest() {
    // Customer 1 must exist before its folder can be imported.
    testing_support::AddCustomer(1);
    const QString folder = fixture_.file("import");
    const QImage landscape = Picture({1200, 800}, 2), portrait = Picture({1200, 800}, 3);
    CameraExif turned, edited;
    turned.orientation = 6;
    edited.software = "Lightroom Classic 13.1";
    // `trusted` records whether the camera path is expected to accept this file's preview.
    struct Photo {
        QString name;
        QByteArray bytes;
        bool trusted;
    };
    // Trusted: a plain camera photo, and a portrait tagged 6. Refused: one edited in Lightroom,
    // one with no EXIF, and one with a damaged preview.
    const std::vector<Photo> photos = {
        {"a.jpg", WithPreview(landscape), true},
        {"b.jpg", WithPreview(landscape, edited), false},
        {"c.jpg", WithPreview(portrait, turned), true},
        {"d.jpg", testing_support::EncodeJpeg(landscape, 90), false},
        {"e.jpg",
         testing_support::CameraJpeg(landscape,
                                     [&] {
                                         CameraExif exif;
                                         exif.preview = DamagedPreview(landscape);
                                         return exif;
                                     }()),
         false},
    };
    for (const Photo& photo : photos)
        testing_support::WriteBytes(folder + "/" + photo.name, photo.bytes);

    // Runs once with camera thumbnails on and once off. The table is emptied first, so each pass
    // sees only its own rows.
    for (bool cameraThumbnails : {true, false}) {
        data::Execute("delete from photoinfo");
        customers::ImportOptions options;
        options.widescreen = true;
        options.widescreenRatio = 90;
        options.cameraThumbnails = cameraThumbnails;
        // Every file is added, whether or not its preview was trusted.
        QCOMPARE(customers::ImportFolder("1", folder, options).added, int(photos.size()));
        const data::Rows rows = data::QueryRows(
            "select filename, odrnum, photofile from photoinfo where customerid=1 order by id");
        QCOMPARE(int(rows.size()), int(photos.size()));
        for (size_t i = 0; i < photos.size(); ++i) {
            const QString path = folder + "/" + photos[i].name;
            QCOMPARE(rows[i].value("filename").toString(), path);
            // odrnum counts from 1 in the order the list names the files.
            QCOMPARE(rows[i].value("odrnum").toInt(), int(i) + 1);
            const std::optional<QByteArray> camera =
                images::MakeThumbnailFromCamera(path, true, 90, Orientation::AsTaken);
            QCOMPARE(bool(camera), photos[i].trusted);
            // With camera thumbnails switched off, every row must hold the decode's thumbnail,
            // trusted files included.
            const QByteArray expected = cameraThumbnails && photos[i].trusted
                                            ? *camera
                                            : images::MakeThumbnail(path, true, 90);
            QVERIFY2(rows[i].value("photofile").toByteArray() == expected,
                     qPrintable(photos[i].name));
        }
        // Made again with the same options, every thumbnail comes out as the import made it.
        const customers::ThumbnailsResult again = customers::RemakeThumbnails(1, options);
        // Remaking with unchanged options must produce the same bytes for every row, so none are
        // rewritten.
        QCOMPARE(again.remade, 0);
        QCOMPARE(again.unchanged, int(photos.size()));
    }
}

// Edits that keep the EXIF block keep the camera's preview of the photo before them, which
// the import trusts. The picture a preview build decodes anyway shows what changed; the
// camera's thumbnail of a photo left as shot, drawn with or without the widescreen
// narrowing, still passes.
void CameraThumbnailTest::editThatKeptTheCameraPreviewIsSeenOnTheDecode_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("seed");
    // A ratio of 0 sends widescreen off. 70 and 150 turn it on, narrowing or widening the drawing.
    QTest::addColumn<int>("widescreenRatio");  // 0: off
    QTest::addColumn<bool>("shows");
    // Each edit is tried on three different demo pictures.
    for (const int seed : {1, 2, 3}) {
        const auto row = [&](const char* edit, int ratio, bool shows) {
            QTest::addRow("%s, photo %d", edit, seed) << QString(edit) << seed << ratio << shows;
        };
        row("as shot", 0, true);
        row("as shot, narrowed", 70, true);
        row("as shot, widened", 150, true);
        row("negated", 0, false);
        row("mirrored", 0, false);
        row("flipped", 0, false);
        row("grey", 0, false);
        row("turned half", 0, false);
        row("cropped", 0, false);
        row("cropped, narrowed", 70, false);
    }
}

void CameraThumbnailTest::editThatKeptTheCameraPreviewIsSeenOnTheDecode() {
    QFETCH(QString, edit);
    QFETCH(int, seed);
    QFETCH(int, widescreenRatio);
    QFETCH(bool, shows);
    // 1200x900 is 4:3, and so is every crop below.
    const QImage shot = Picture({1200, 900}, seed);
    QImage edited = shot;
    // "turned half" mirrors both axes, a 180-degree turn that keeps the size. The crop takes the
    // centre 960x720: (1200-960)/2 = 120 and (900-720)/2 = 90. It keeps the 4:3 shape, so the
    // shape checks of the camera path cannot catch it.
    if (edit == "negated")
        edited.invertPixels();
    else if (edit == "mirrored")
        edited = shot.mirrored(true, false);
    else if (edit == "flipped")
        edited = shot.mirrored(false, true);
    else if (edit == "grey")
        edited = shot.convertToFormat(QImage::Format_Grayscale8);
    else if (edit == "turned half")
        edited = shot.mirrored(true, true);
    else if (edit.startsWith("cropped"))
        edited = shot.copy(120, 90, 960, 720);
    CameraExif exif;
    // The preview always shows the unedited shot, as when an editor keeps the EXIF block.
    exif.preview = testing_support::CameraPreviewJpeg(shot);
    const QString photo = testing_support::WriteBytes(
        fixture_.file(QString("edits/%1-%2.jpg").arg(seed).arg(edit)),
        testing_support::CameraJpeg(edited.convertToFormat(QImage::Format_RGB32), exif));
    QString why;
    const std::optional<QByteArray> thumbnail = images::MakeThumbnailFromCamera(
        photo, widescreenRatio > 0, widescreenRatio, Orientation::AsTaken, &why);
    // The camera path accepts all these files: no edit sign is present and the shapes agree. Only
    // the comparison below tells the edits apart.
    QVERIFY2(thumbnail, qPrintable(why));

    // Builds previews into the scratch folder, with 1920x1080 passed as the preview size.
    images::PreviewStore store(fixture_.file("edits/previews"), QSize(1920, 1080));
    const images::PreviewStore::Built built = store.Build(photo, Orientation::AsTaken);
    QCOMPARE(built.outcome, images::PreviewStore::Outcome::Made);
    // originalSize is the size of the edited pixels, such as 960x720 for the crops.
    QCOMPARE(built.originalSize, edited.size());
    // The built picture is at most twice the thumbnail size on each side.
    QVERIFY(built.picture.width() <= 2 * images::kThumbnailWidth &&
            built.picture.height() <= 2 * images::kThumbnailHeight);
    // Drawn with the same widescreen and orientation options as the camera thumbnail, so the two
    // differ only in what they show.
    const QImage drawn = images::DrawImageFitted(
        built.picture, built.originalSize,
        images::ThumbnailDrawOptions(widescreenRatio > 0, widescreenRatio, Orientation::AsTaken));
    // The pictures must look alike exactly for the as-shot rows, and unlike for every edit.
    QCOMPARE(images::ThumbnailsAlike(FromBmp(*thumbnail), drawn), shows);
}

QTEST_MAIN(CameraThumbnailTest)
#include "test_camera_thumbnail.moc"
