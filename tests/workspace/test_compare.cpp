// Samples side by side: the panes, their pictures, the candidate the arrows replace, picks
// from a pane and closing panes.

#include <QtTest>
#include <cmath>

#include "customers/customer_records.h"
#include "data/records.h"
#include "support/workspace_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/picture_button.h"
#include "widgets/theme.h"
#include "workspace/compare_set.h"
#include "workspace/compare_view.h"
#include "workspace/sample_strip.h"
#include "workspace/sample_viewer.h"
#include "workspace/statistics_line.h"
#include "workspace/tfrmfull.h"
#include "workspace/workspace_queries.h"

using testing_support::LargeView;
using testing_support::WorkspaceFixture;
using widgets::Answer;
using workspace::CompareSet;
using workspace::CompareView;

namespace {

// Every photo is 3:2 landscape, so a fitted picture has the shape 1200/800 = 1.5, or 1.125 once
// the 0.75 widescreen factor is applied in picturesFitted.
constexpr QSize kPhoto(1200, 800);

// A workspace on a customer of `samples` photos of kPhoto, larger than any pane.
struct CompareFixture : WorkspaceFixture {
    // Id of the customer created below, as text, because sampleAt, choose and the SQL in picks all
    // take it as a string.
    QString customer;
    // Builds the photos, imports them as a new customer and selects that customer, so each test
    // starts with samples 1 to `samples` listed in the strip.
    explicit CompareFixture(int samples = 6) {
        QDir().mkpath(file("series"));
        // Names are zero-padded to three digits, e.g. i = 7 gives series/007.jpg.
        for (int i = 1; i <= samples; ++i)
            writePhoto(QStringLiteral("series/%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                       kPhoto.width(), kPhoto.height());
        const auto created = customers::CreateCustomer(
            {QStringLiteral("对比"), file("series"), QString()}, customers::ImportOptions());
        // The customer list is refilled before choose, so the newly created customer is among
        // those the list holds.
        workspace().FillCustomerList();
        customer = QString::number(created.id);
        choose(customer);
    }
    CompareView* view() { return workspace().compareView(); }
    // Ctrl+click on the sample of a display number, the strip moved to show it.
    void ctrlClick(int displayNumber) {
        workspace::SampleStrip* strip = workspace().strip();
        const qint64 id = sampleAt(customer, displayNumber);
        // Looks for the sample among the strip's visible cells, numbered 1 to kStripCells; the
        // !cell test stops at the first match and leaves 0 when the sample is not shown.
        int cell = 0;
        for (int c = 1; c <= workspace::kStripCells && !cell; ++c)
            if (strip->SampleIdAt(c) == QString::number(id)) cell = c;
        // Not visible: SetPosition(n) puts display number n in cell 1 (buttonThenClicks relies on
        // the same rule), so the click goes to cell 1.
        if (!cell) {
            strip->SetPosition(displayNumber);
            cell = 1;
        }
        workspace().disimgCtrlClick(cell);
    }
    // Compare opened on the sample shown, then the others Ctrl+clicked in order.
    void compare(int shown, const QList<int>& clicked) {
        // Moving the strip to `shown` and showing cell 1 makes that sample the large view's before
        // any Ctrl+click, so it becomes the first pane.
        workspace().strip()->SetPosition(shown);
        workspace().ShowSample(1);
        for (int number : clicked) ctrlClick(number);
    }
    // Display numbers of the panes, the candidate's marked with a star.
    QStringList panes() {
        // E.g. panes holding display numbers 1 and 4 with the candidate at index 1 give {"1",
        // "4*"}.
        QStringList numbers;
        const CompareSet& set = workspace().compareSet();
        for (int i = 0; i < set.count(); ++i)
            numbers << QString::number(workspace::DisplayNumberOf(customer, set.samples()[i])) +
                           (i == set.candidate() ? "*" : "");
        return numbers;
    }
    // Counts the xcphoto rows for this customer, sample and album, so 0 means never picked and 2 a
    // repeated pick; the album name goes through SqlQuote before it is put in quotes.
    int picks(qint64 sample, const QString& album) {
        return data::LookupValue("xcphoto", "count(*)",
                                 "customerid=" + customer +
                                     " and photoid=" + QString::number(sample) + " and xcmc='" +
                                     data::SqlQuote(album) + "'")
            .toInt();
    }
};

// A colour counts as grey when every pair of channels differs by less than 14; photo pixels must
// fail this test, while margins are compared exactly against the theme colour.
bool Grey(QColor c) {
    return qAbs(c.red() - c.green()) < 14 && qAbs(c.green() - c.blue()) < 14 &&
           qAbs(c.red() - c.blue()) < 14;
}

QStringList Strings(const QList<int>& numbers) {
    QStringList strings;
    for (int n : numbers) strings << QString::number(n);
    return strings;
}

}  // namespace

// Each slot builds its own fixture or widgets, so the rows do not share a workspace, a set or a
// database state.
class TestCompare : public QObject {
    Q_OBJECT

  private slots:
    // The rules of the set, whatever the window does with them.
    void addingAndClosing_data() {
        // a<id> add, c<index> close, s<index> candidate, r<id> replace the candidate
        QTest::addColumn<QString>("steps");
        // Expected sample ids of the panes, in pane order after all the steps.
        QTest::addColumn<QList<qint64>>("samples");
        // Expected index of the candidate pane, not a sample id.
        QTest::addColumn<int>("candidate");
        // Each add makes the new pane the candidate, so after a1 a2 the candidate is index 1.
        QTest::newRow("two") << "a1 a2" << QList<qint64>{1, 2} << 1;
        // Adding 1 again adds no pane and only moves the candidate to index 0, where 1 already is.
        QTest::newRow("again makes it the candidate")
            << "a1 a2 a3 a1" << QList<qint64>{1, 2, 3} << 0;
        // Four panes are full and s1 makes index 1 the candidate, so a5 overwrites sample 2 there:
        // {1, 5, 3, 4}.
        QTest::newRow("a fifth replaces the candidate")
            << "a1 a2 a3 a4 s1 a5" << QList<qint64>{1, 5, 3, 4} << 1;
        // Closing index 1 of {1, 2, 3} leaves {1, 3}; the candidate index stays 1, which now holds
        // sample 3.
        QTest::newRow("closing the candidate: the next pane")
            << "a1 a2 a3 s1 c1" << QList<qint64>{1, 3} << 1;
        // The candidate was the last pane, index 2; once it is closed, index 1 (sample 2) takes
        // over.
        QTest::newRow("closing the last candidate: the one before")
            << "a1 a2 a3 c2" << QList<qint64>{1, 2} << 1;
        // Removing index 0 shifts the candidate from index 2 to 1, so it is still sample 3.
        QTest::newRow("closing before the candidate keeps it")
            << "a1 a2 a3 c0" << QList<qint64>{2, 3} << 1;
        QTest::newRow("closing after the candidate keeps it")
            << "a1 a2 a3 s0 c2" << QList<qint64>{1, 2} << 0;
        // r7 writes sample 7 over the candidate at index 2; the candidate index does not move.
        QTest::newRow("replacing") << "a1 a2 a3 r7" << QList<qint64>{1, 2, 7} << 2;
        // Sample 1 is already in pane 0, so nothing is replaced and the candidate moves to index
        // 0.
        QTest::newRow("replacing by another pane's sample chooses that pane")
            << "a1 a2 a3 r1" << QList<qint64>{1, 2, 3} << 0;
    }
    void addingAndClosing() {
        QFETCH(QString, steps);
        QFETCH(QList<qint64>, samples);
        QFETCH(int, candidate);
        CompareSet set;
        for (const QString& step : steps.split(' ')) {
            // The number after the letter is a sample id for a and r, and a pane index for c and
            // s.
            const int value = step.mid(1).toInt();
            if (step[0] == 'a') set.Add(value);
            if (step[0] == 'c') set.Close(value);
            if (step[0] == 's') set.SetCandidate(value);
            if (step[0] == 'r') set.ReplaceCandidate(value);
        }
        // samples() is copied into a QList<qint64> so that it compares against the column's type.
        QCOMPARE(QList<qint64>(set.samples().begin(), set.samples().end()), samples);
        QCOMPARE(set.candidate(), candidate);
    }

    // Equal panes inside the area, arranged so a square picture comes out biggest: one
    // arrangement per count and area, whatever the photos' shapes.
    void paneLayout_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("count");
        // Number of panes whose top equals the first pane's top.
        QTest::addColumn<int>("columns");  // panes in the first row
        QTest::addColumn<int>("rows");
        QTest::newRow("2, wide view: side by side") << QSize(1600, 700) << 2 << 2 << 1;
        QTest::newRow("2, tall view: one above the other") << QSize(700, 1000) << 2 << 1 << 2;
        QTest::newRow("3, wide view: three across") << QSize(1600, 700) << 3 << 3 << 1;
        QTest::newRow("3, square view: two and one") << QSize(1000, 900) << 3 << 2 << 2;
        QTest::newRow("4: two by two") << QSize(1600, 900) << 4 << 2 << 2;
        QTest::newRow("4, very wide view: four across") << QSize(2400, 600) << 4 << 4 << 1;
    }
    void paneLayout() {
        QFETCH(QSize, area);
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(int, rows);
        // Pure layout: the rectangles come only from area, count and the view's caption height,
        // border and gap, with no photos involved.
        const std::vector<QRect> panes = workspace::ComparePaneRects(
            area, count, CompareView::kCaptionHeight, CompareView::kBorder, CompareView::kGap);
        QCOMPARE(int(panes.size()), count);
        QSet<int> tops;
        int inFirstRow = 0;
        for (const QRect& pane : panes) {
            QCOMPARE(pane.size(), panes.front().size());
            // Every pane lies inside the area, has the first pane's size and overlaps no other
            // pane.
            QVERIFY(QRect(QPoint(0, 0), area).contains(pane));
            tops << pane.top();
            // Panes that share the first pane's top make up the first row, so inFirstRow gives the
            // column count.
            if (pane.top() == panes.front().top()) ++inFirstRow;
            for (const QRect& other : panes)
                if (&other != &pane) QVERIFY(!pane.intersects(other));
        }
        QCOMPARE(inFirstRow, columns);
        QCOMPARE(int(tops.size()), rows);
        // A last row that is not full is centred.
        const QRect last = panes.back();
        // Only when the last row is short, e.g. 3 panes in 2 columns: the single last pane's
        // centre must be within 1 px of the area's centre.
        if (count % columns)
            QVERIFY(qAbs((last.left() + last.right()) / 2 - area.width() / 2) <= 1);
    }

    // The panes keep their places while the candidate steps from landscape photos to
    // portrait ones: the arrangement follows the count, never the photos' shapes.
    void arrangementStaysWhileThePhotosChange_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("three") << 3;
        QTest::newRow("four") << 4;
    }
    void arrangementStaysWhileThePhotosChange() {
        QFETCH(int, count);
        // Supplies writePhoto for photo files without creating a customer or a workspace.
        testing_support::RuntimeFixture fixture;
        QWidget host;
        host.resize(1000, 700);
        CompareView view(&host);
        // The view is placed in a 1000×700 host, so both ShowPanes calls lay out in the same area.
        view.PutInto(&host);
        // Builds `count` panes on new files of the given size; the size is part of the file name,
        // so the landscape and portrait files differ.
        auto panes = [&](int width, int height) {
            std::vector<workspace::ComparePane> shown;
            for (int i = 0; i < count; ++i) {
                workspace::ComparePane pane;
                pane.sampleId = i + 1;
                pane.displayNumber = i + 1;
                pane.file = fixture.writePhoto(
                    QStringLiteral("%1x%2-%3.jpg").arg(width).arg(height).arg(i), width, height);
                pane.fileName = QFileInfo(pane.file).fileName();
                shown.push_back(pane);
            }
            return shown;
        };
        auto rects = [&] {
            QList<QRect> placed;
            for (int i = 0; i < view.paneCount(); ++i) placed << view.PaneRect(i);
            return placed;
        };
        // The candidate index is 0 in both calls, so the only change between them is the photos'
        // orientation.
        view.ShowPanes(panes(1200, 800), 0);
        const QList<QRect> landscape = rects();
        view.ShowPanes(panes(800, 1200), 0);
        QCOMPARE(rects(), landscape);
        // The view is cleared before the host, which holds the written photos' panes, goes away.
        view.Clear();
    }

    // The candidate is framed in the accent colour, while every pane's header reads well
    // (contrast of at least 4.5:1); an album list too long for it ends in "…".
    void headersReadWell() {
        CompareFixture f;
        // All five long album names are picked for sample 2, so its album line is far too long for
        // the header.
        const QStringList albums{"婚纱外景精选相册", "全家福合影纪念册", "儿童成长纪念册",
                                 "放大摆台水晶版", "精修电子相册"};
        for (const QString& album : albums) f.pick(f.customer, f.sampleAt(f.customer, 2), album);
        QFont programFont(QStringLiteral("Noto Sans CJK SC"));  // as the program's theme sets it
        programFont.setPixelSize(14);
        f.view()->setFont(programFont);
        // compare(1, {2}) makes sample 2 the candidate in the second pane, the one with the long
        // album list.
        f.compare(1, {2});
        QCOMPARE(f.panes(), (QStringList{"1", "2*"}));
        // Relative luminance as in WCAG: sRGB channels are linearised, then weighted with 0.2126,
        // 0.7152 and 0.0722.
        auto luminance = [](QColor c) {
            auto channel = [](double v) {
                v /= 255.0;
                // E.g. v = 255 gives 1.0, and v = 10 gives 0.039/12.92 ≈ 0.003, below the 0.03928
                // threshold.
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) +
                   0.0722 * channel(c.blue());
        };
        auto contrast = [&](QColor a, QColor b) {
            const double la = luminance(a), lb = luminance(b);
            // Contrast ratio as in WCAG, lighter over darker: white on black gives 1.05 / 0.05 =
            // 21, and equal colours give 1.
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        // control() numbers panes from 1, while PictureOf counts from 0, hence pane - 1 below.
        for (int pane = 1; pane <= 2; ++pane) {
            auto* frame = f.control<QFrame>("comparepane", pane);
            const QImage shot = frame->grab().toImage();
            for (const char* family : {"comparecaption", "comparealbums"}) {
                QLabel* label = f.control<QLabel>(family, pane);
                label->ensurePolished();
                // A whole line of text, inside the header.
                QVERIFY(label->height() >= label->fontMetrics().height());
                QVERIFY(label->geometry().bottom() < f.view()->PictureOf(pane - 1)->y());
                const QColor text = label->palette().color(label->foregroundRole());
                // The background is sampled one pixel inside the label's top-left corner in the
                // frame's grab, away from its edge.
                const QColor behind = shot.pixelColor(label->geometry().topLeft() + QPoint(1, 1));
                QVERIFY2(contrast(text, behind) >= 4.5,
                         qPrintable(QString("%1%2: %3 on %4")
                                        .arg(family)
                                        .arg(pane)
                                        .arg(text.name(), behind.name())));
            }
        }
        // The candidate's frame, beside the header, is the accent colour.
        const QImage candidate = f.control<QFrame>("comparepane", 2)->grab().toImage();
        // Pixel (1,1) of the candidate pane's grab lies in its frame, which must be exactly
        // kAccent.
        QCOMPARE(candidate.pixelColor(1, 1), widgets::colours::kAccent);

        // qobject_cast yields null if the label is not an ElidedLabel, which the next check fails.
        auto* list = qobject_cast<widgets::ElidedLabel*>(f.control<QLabel>("comparealbums", 2));
        QVERIFY(list);
        // text() keeps every album; only ShownText() is cut, with U+2026, the horizontal ellipsis,
        // at its end, and must fit the label's width.
        for (const QString& album : albums) QVERIFY(list->text().contains(album));
        QVERIFY(list->Elided());
        QVERIFY(list->ShownText().endsWith(QChar(0x2026)));
        QVERIFY(list->fontMetrics().horizontalAdvance(list->ShownText()) <= list->width());
    }

    // Each pane shows its photo fitted in its picture area, the widescreen correction
    // applied, and margins around it.
    void picturesFitted_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("widescreen");
        // Each pane count runs once without and once with the widescreen correction.
        for (int count : {2, 3, 4}) {
            QTest::addRow("%d panes", count) << count << false;
            QTest::addRow("%d panes, widescreen", count) << count << true;
        }
    }
    void picturesFitted() {
        QFETCH(int, count);
        QFETCH(bool, widescreen);
        CompareFixture f;
        // Ratio 75 becomes the 0.75 factor used below; the checkbox decides whether it is applied.
        f.workspace().State().widescreenRatio = 75;
        f.control<QCheckBox>("rzcbwidthsale")->setChecked(widescreen);
        QList<int> others;
        for (int n = 2; n <= count; ++n) others << n;
        f.compare(1, others);
        QCOMPARE(f.view()->paneCount(), count);
        QVERIFY(f.view()->isVisible());
        // QTRY_VERIFY polls until allDrawn() holds or the timeout passes, because the pictures are
        // not all drawn when compare returns.
        QTRY_VERIFY(f.view()->allDrawn());
        const QColor margin = widgets::colours::kViewBackground;
        for (int i = 0; i < count; ++i) {
            QLabel* picture = f.view()->PictureOf(i);
            const QRect area(QPoint(0, 0), picture->size());
            const QRect photo = f.view()->PhotoRect(i);
            QVERIFY(area.contains(photo));
            // Fitted: before the correction it fills the area one way.
            const double ratio = widescreen ? 0.75 : 1.0;
            // Fitted means one side fills the area: the height, or the width before the
            // correction, e.g. 1200×800 in 600×500 gives 600×400, and widescreen 450 wide, since
            // 450 / 0.75 = 600.
            QVERIFY(photo.height() == area.height() ||
                    qAbs(photo.width() / ratio - area.width()) <= 2);
            const double shape = double(photo.width()) / photo.height();
            // 1.5 without the correction, 0.75 × 1.5 = 1.125 with it; 0.02 allows for rounding to
            // whole pixels.
            const double expected = ratio * kPhoto.width() / kPhoto.height();
            QVERIFY2(qAbs(shape - expected) < 0.02, qPrintable(QString::number(shape)));
            QVERIFY(qAbs(photo.center().x() - area.center().x()) <= 1);
            QVERIFY(qAbs(photo.center().y() - area.center().y()) <= 1);
            const QImage shown = picture->pixmap().toImage();
            // The pixmap covers the whole picture area, margins included, so area coordinates
            // index it directly.
            QCOMPARE(shown.size(), area.size());
            // The photo just inside each edge of its rectangle, the margin just outside.
            const QPoint c = photo.center();
            // Points 3 px inside each edge and the centre must be photo, not grey margin.
            for (const QPoint inside :
                 {c, QPoint(photo.left() + 3, c.y()), QPoint(photo.right() - 3, c.y()),
                  QPoint(c.x(), photo.top() + 3), QPoint(c.x(), photo.bottom() - 3)})
                QVERIFY(!Grey(shown.pixelColor(inside)));
            int margins = 0;
            for (const QPoint outside :
                 {QPoint(photo.left() - 3, c.y()), QPoint(photo.right() + 3, c.y()),
                  QPoint(c.x(), photo.top() - 3), QPoint(c.x(), photo.bottom() + 3)}) {
                // Points beyond the label are skipped, e.g. top and bottom when the photo fills
                // the height; at least two of the four sides must still show margin.
                if (!area.contains(outside)) continue;
                QCOMPARE(shown.pixelColor(outside), margin);
                ++margins;
            }
            QVERIFY(margins >= 2);
            // With the correction the narrower photo leaves at least 3 px of margin on the left.
            if (widescreen) QVERIFY(photo.left() >= 3);
        }
    }

    // ← and → (and previous/next) replace the candidate; the others stay; nothing at the ends.
    void candidateReplaced_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("clicked");
        QTest::addColumn<QList<int>>("steps");  // -1 previous, +1 next
        QTest::addColumn<QStringList>("panes");
        // Sample 3 is the candidate; next moves it to 4 and leaves pane 1 alone.
        QTest::newRow("next") << 1 << QList<int>{3} << QList<int>{+1} << QStringList{"1", "4*"};
        QTest::newRow("previous") << 5 << QList<int>{3} << QList<int>{-1} << QStringList{"5", "2*"};
        QTest::newRow("four panes, walk on")
            << 1 << QList<int>{2, 3, 4} << QList<int>{+1, +1} << QStringList{"1", "2", "3", "6*"};
        // Next goes from 5 to 6, the last of the six samples; the other two nexts change nothing.
        QTest::newRow("next at the last")
            << 1 << QList<int>{5} << QList<int>{+1, +1, +1} << QStringList{"1", "6*"};
        QTest::newRow("previous at the first")
            << 4 << QList<int>{2} << QList<int>{-1, -1, -1} << QStringList{"4", "1*"};
        // The candidate is 1; next gives 2, then passes 3, which pane 0 holds, and lands on 4.
        QTest::newRow("next passes over another pane's sample")
            << 3 << QList<int>{1} << QList<int>{+1, +1} << QStringList{"3", "4*"};
        QTest::newRow("previous passes over another pane's sample")
            << 2 << QList<int>{4} << QList<int>{-1, -1} << QStringList{"2", "1*"};
        // From 5, the only later sample is 6, which is already in a pane, so the candidate stays
        // 5.
        QTest::newRow("nothing after but another pane's sample")
            << 6 << QList<int>{5} << QList<int>{+1} << QStringList{"6", "5*"};
        // Ctrl+clicking 1, already pane 0, makes that pane the candidate; next then puts 2 there.
        QTest::newRow("clicked pane is the candidate")
            << 1 << QList<int>{3, 1} << QList<int>{+1} << QStringList{"2*", "3"};
    }
    void candidateReplaced() {
        QFETCH(int, shown);
        QFETCH(QList<int>, clicked);
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, panes);
        CompareFixture f;
        f.compare(shown, clicked);
        // Image24Click is previous and Image25Click next.
        for (int step : steps)
            step < 0 ? f.workspace().Image24Click() : f.workspace().Image25Click();
        QCOMPARE(f.panes(), panes);
        // The candidate is the sample shown: the info box, the note and a pick are its.
        QCOMPARE(f.workspace().State().currentSampleId,
                 f.workspace().compareSet().candidateSample());
        // The arrows never change how many panes there are.
        QCOMPARE(f.view()->paneCount(), panes.size());
        QTRY_VERIFY(f.view()->allDrawn());
    }

    // A pane's pick goes into the current album and does not step.
    void pickFromPane_data() {
        QTest::addColumn<bool>("inAlbum");
        QTest::addColumn<int>("pickedBefore");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("pickedAfter");
        QTest::addColumn<QString>("box");
        // With the album active the pick goes in at once and no box is shown.
        QTest::newRow("into the album") << true << 0 << QList<Answer>{} << 1 << QString();
        // No album active: the box asks for a switch first and nothing is picked.
        QTest::newRow("全部: switch first")
            << false << 0 << QList<Answer>{} << 0 << QString("请切换到要添加本样片的相册!");
        // Already picked once: the confirmation is shown, and its answer decides whether a second
        // row is added.
        QTest::newRow("again, no")
            << true << 1 << QList<Answer>{Answer::No} << 1 << QString("question");
        QTest::newRow("again, yes")
            << true << 1 << QList<Answer>{Answer::Yes} << 2 << QString("question");
    }
    void pickFromPane() {
        QFETCH(bool, inAlbum);
        QFETCH(int, pickedBefore);
        QFETCH(QList<Answer>, answers);
        QFETCH(int, pickedAfter);
        QFETCH(QString, box);
        CompareFixture f;
        // Album index 1 is the one activated and picked into; index 0 is not used as a target.
        const QStringList albums = f.workspace().AlbumCaptions();
        QVERIFY(albums.size() >= 2);
        const QString album = albums[1];
        if (inAlbum) f.workspace().ActivateAlbum(1);
        const qint64 third = f.sampleAt(f.customer, 3);
        // Pre-existing picks of sample 3 set up the repeat cases.
        for (int i = 0; i < pickedBefore; ++i) f.pick(f.customer, third, album);
        f.compare(1, {3});
        // Pane 0 (sample 1) becomes the candidate, so the pick goes to the pane that is not the
        // sample shown.
        f.workspace().ComparePaneClick(0);
        QCOMPARE(f.panes(), (QStringList{"1*", "3"}));
        // The statistics text is kept to show that a pick changes it.
        const QString statistics = f.workspace().Label1->text();
        for (Answer answer : answers) f.dialogs().answers.push_back(answer);
        // Boxes shown while setting up are dropped, so only those from PickFromPane are counted.
        f.dialogs().shown.clear();

        f.workspace().PickFromPane(third);

        QCOMPARE(f.picks(third, album), pickedAfter);
        QCOMPARE(f.panes(), (QStringList{"1*", "3"}));  // no step
        // The sample shown stays sample 1: a pane pick neither steps nor changes the candidate.
        QCOMPARE(f.workspace().State().currentSampleId, f.sampleAt(f.customer, 1));
        if (box.isEmpty()) {
            QVERIFY(f.dialogs().shown.empty());
        } else if (box == "question") {
            QCOMPARE(int(f.dialogs().shown.size()), 1);
            QCOMPARE(f.dialogs().shown[0].text,
                     "本照片已经入选相册" + album + "中，确定要重复入选吗?");
        } else {
            QCOMPARE(int(f.dialogs().shown.size()), 1);
            QCOMPARE(f.dialogs().shown[0].text, box);
        }
        // Only when a row was added: pane 2's album line, the diszt control for 3 and the
        // statistics show it.
        if (pickedAfter > pickedBefore) {
            QVERIFY(f.control<QLabel>("comparealbums2")->text().contains(album));
            QVERIFY(f.control<QLabel>("diszt", 3)->isVisible());
            QVERIFY(f.workspace().Label1->text() != statistics);
        }
    }

    // Panes close one by one; with one left the large view shows that sample again.
    void closingDownToOne_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("between");  // the panes after the first close
        QTest::addColumn<int>("left");
        // Closing index 1 of {2, 4, 5*} leaves {2, 5*} with 5 still the candidate; closing it
        // again leaves sample 2 alone.
        QTest::newRow("close buttons") << "close" << QStringList{"2", "5*"} << 2;
        // Deleting sample 4 renumbers 5 to 4; closing that pane leaves 2.
        QTest::newRow("sample deleted") << "delete" << QStringList{"2", "4*"} << 2;
        // The button and Esc end comparing at once; the candidate, 5, is what the large view then
        // shows.
        QTest::newRow("compare button") << "button" << QStringList{} << 5;
        QTest::newRow("Esc") << "esc" << QStringList{} << 5;
        // Switching customer ends comparing and shows display number 1.
        QTest::newRow("customer switch") << "switch" << QStringList{} << 1;
    }
    void closingDownToOne() {
        QFETCH(QString, how);
        QFETCH(QStringList, between);
        QFETCH(int, left);
        CompareFixture f;
        f.compare(2, {4, 5});
        QCOMPARE(f.panes(), (QStringList{"2", "4", "5*"}));
        if (how == "close") {
            f.workspace().ComparePaneClose(1);
            QCOMPARE(f.panes(), between);
            f.workspace().ComparePaneClose(1);
        } else if (how == "delete") {
            // The sample deleted is the one shown, the candidate.
            f.workspace().ComparePaneClick(1);
            f.dialogs().answers.push_back(Answer::Yes);
            f.workspace().delphotoClick();
            QCOMPARE(f.panes(), between);  // 5 moved down to 4
            f.workspace().ComparePaneClose(1);
        } else if (how == "esc") {
            // Key events reach the strip only once the window is active, so the test waits for
            // that before pressing Esc.
            f.workspace().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f.workspace()));
            f.workspace().strip()->setFocus();
            QTest::keyClick(f.workspace().strip(), Qt::Key_Escape);
        } else if (how == "button") {
            f.workspace().viewer()->CompareButton()->click();
        } else {
            f.workspace().RzcbcustomerChange();
        }
        // Whatever the way out, the set is empty, the panes are hidden, the button is unchecked
        // and the large view shows a picture again.
        QVERIFY(f.workspace().compareSet().empty());
        QVERIFY(!f.view()->isVisible());
        QVERIFY(!f.workspace().viewer()->CompareButton()->isChecked());
        QCOMPARE(f.currentDisplayNumber(), left);
        QTRY_VERIFY(!LargeView(f.workspace())->pixmap().isNull());
        QVERIFY(LargeView(f.workspace())->isVisible());
    }

    // The 对比 button starts from the sample shown; the next cells clicked join it.
    void buttonThenClicks() {
        CompareFixture f;
        // An empty list only shows sample 2 in the large view, without any Ctrl+click.
        f.compare(2, {});
        f.workspace().viewer()->CompareButton()->click();
        QVERIFY(f.workspace().viewer()->CompareButton()->isChecked());
        QVERIFY(!f.view()->isVisible());  // one sample: still the large view
        f.workspace().disimgClick(3);     // strip starts at 2: cell 3 is sample 4
        QCOMPARE(f.panes(), (QStringList{"2", "4*"}));
        QVERIFY(f.view()->isVisible());
        f.workspace().disimgClick(1);  // already in a pane: the candidate
        QCOMPARE(f.panes(), (QStringList{"2*", "4"}));
    }

    // Full screen shows the panes over the whole screen; next there replaces the candidate.
    void fullScreen() {
        CompareFixture f;
        workspace::TFrmfull viewer;
        // The workspace must know the full-screen viewer before ShowOver, which moves the compare
        // view into the viewer's Panelimg.
        f.workspace().SetFullScreenViewer(&viewer);
        f.compare(1, {3});
        viewer.ShowOver(&f.workspace());
        QCOMPARE(f.view()->parentWidget(), viewer.Panelimg);
        QVERIFY(f.view()->isVisible());
        QCOMPARE(f.view()->size(), viewer.Panelimg->size());
        // Next from full screen replaces candidate 3 with 4, as the arrows do in the workspace.
        viewer.SpeedButton2Click();
        QCOMPARE(f.panes(), (QStringList{"1", "4*"}));
        QTRY_VERIFY(f.view()->allDrawn());
        // In full screen the margins take Panelimg's window colour instead of kViewBackground.
        QCOMPARE(f.view()->PictureOf(0)->pixmap().toImage().pixelColor(0, 0),
                 viewer.Panelimg->palette().color(QPalette::Window));
        // Zoom and turn would act on the picture under the panes: they are off, the zoom
        // percent out of sight; the albums line says whose albums it lists.
        QVERIFY(!viewer.SpeedButton6->isEnabled());
        QVERIFY(!viewer.labrate->isVisibleTo(viewer.Panelbtn));
        QCOMPARE(viewer.labyrxc->text(), QString("候选样片 4  已入相册:"));
        // Zoom in while comparing neither queues a zoom nor changes zoomPercent.
        const int zoom = f.workspace().State().zoomPercent;
        viewer.SpeedButton4Click(workspace::TFrmfull::Tool::ZoomIn);
        QVERIFY(!viewer.zoomPending());
        QCOMPARE(f.workspace().State().zoomPercent, zoom);
        // Leaving full screen puts the view back into the workspace's ViewPanel, still showing the
        // panes.
        viewer.SpeedButton1Click();
        QCOMPARE(f.view()->parentWidget(), f.workspace().viewer()->ViewPanel());
        QVERIFY(f.view()->isVisible());
        // Turn buttons are found by a tooltip containing 旋转; none is enabled while comparing, and
        // two are once comparing ends.
        const auto turns = f.workspace().findChildren<widgets::PictureButton*>();
        auto enabledTurns = [&] {
            int on = 0;
            for (auto* button : turns)
                if (button->toolTip().contains(QStringLiteral("旋转")) && button->isEnabled()) ++on;
            return on;
        };
        QCOMPARE(enabledTurns(), 0);
        f.workspace().CloseCompare();
        QCOMPARE(enabledTurns(), 2);
        QVERIFY(viewer.SpeedButton6->isEnabled());
        QVERIFY(viewer.labrate->isVisibleTo(viewer.Panelbtn));
        QCOMPARE(viewer.labyrxc->text(), QString("已入相册:"));
    }
};

// QTEST_MAIN creates the application and runs every private slot of TestCompare, each _data slot
// feeding the rows of its test.
QTEST_MAIN(TestCompare)
#include "test_compare.moc"
