// Browsing a customer's samples: the switch, the strip, the large view and its tools.

#include <QCloseEvent>
#include <QFile>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtTest>

#include "customers/customer_records.h"
#include "data/connection.h"
#include "data/records.h"
#include "images/demo_photo.h"
#include "images/fitting.h"
#include "images/picture_drawing.h"
#include "support/runtime_fixture.h"
#include "support/server_run.h"
#include "support/workspace_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/handler_guard.h"
#include "workspace/album_panel.h"
#include "workspace/picture_cache.h"
#include "workspace/sample_strip.h"
#include "workspace/sample_viewer.h"
#include "workspace/statistics_line.h"
#include "workspace/workspace_queries.h"

using testing_support::LargeView;
using testing_support::WorkspaceFixture;
using widgets::Answer;
using workspace::kNotePrompt;

namespace {

// Display numbers of the strip's filled cells, in cell order; hidden cells must be empty.
QList<int> StripNumbers(WorkspaceFixture& f) {
    QList<int> numbers;
    const auto& strip = *f.workspace().strip();
    for (int cell = 1; cell <= workspace::kStripCells; ++cell) {
        if (strip.SampleIdAt(cell).isEmpty()) {
            // A visible picture over an empty cell turns the whole result into {-1}, a list no
            // expected range equals, so the comparison fails instead of the cell being quietly
            // skipped.
            if (f.control<QLabel>("disimg", cell)->isVisible()) return {-1};
            continue;
        }
        // The strip keeps sample ids as strings, so each is turned into a number before it is
        // mapped to the number the current customer sees.
        numbers << workspace::DisplayNumberOf(f.workspace().State().customerId,
                                              strip.SampleIdAt(cell).toLongLong());
    }
    return numbers;
}

// Both ends are included, so Range(25, 30) gives the six values 25 to 30; a start past the end
// gives an empty list.
QList<int> Range(int from, int to) {
    QList<int> values;
    for (int i = from; i <= to; ++i) values << i;
    return values;
}

// One flag per cell from the first, in cell order: whether that cell's marker label is shown. The
// result is compared with which samples carry picks.
QList<bool> Markers(WorkspaceFixture& f, int cells) {
    QList<bool> shown;
    for (int cell = 1; cell <= cells; ++cell)
        shown << f.control<QLabel>("diszt", cell)->isVisible();
    return shown;
}

// Returns the first cell whose frame is filled pure blue, or 0 when none is; cells count from 1,
// so 0 can never be a real cell.
int BlueFrame(WorkspaceFixture& f) {
    for (int cell = 1; cell <= workspace::kStripCells; ++cell)
        if (f.control<QFrame>("dissp", cell)->palette().color(QPalette::Window) ==
            QColor(0, 0, 255))
            return cell;
    return 0;
}

// Converted to RGB32 so that it can be compared pixel by pixel with pictures drawn directly and
// converted the same way.
QImage Shown(QLabel* label) {
    return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// ColouredCustomer gives sample i the colour kColours[i], so a customer made that way can have at
// most these eight samples.
const QList<QColor> kColours{Qt::red,  Qt::blue,    Qt::green, Qt::yellow,
                             Qt::cyan, Qt::magenta, Qt::white, Qt::black};
// Larger than the large view, so the second coloured sample must be scaled down, to a zoom below
// 100 percent.
constexpr QSize kLargePhoto(3000, 2000);

// A customer whose samples are each of one colour of kColours, so that every picture can be
// told apart; the second is larger than the view.
QString ColouredCustomer(WorkspaceFixture& f, const QString& name, int samples) {
    const QString folder = f.file("shoots/" + name);
    QDir().mkpath(folder);
    for (int i = 0; i < samples; ++i) {
        // Only the second photo (i == 1) is large; the others stay small so that they draw
        // quickly. Names are padded to three digits, so i = 0 is saved as 001.jpg.
        QImage photo(i == 1 ? kLargePhoto : QSize(96, 64), QImage::Format_RGB32);
        photo.fill(kColours[i]);
        photo.save(QStringLiteral("%1/%2.jpg").arg(folder).arg(i + 1, 3, 10, QLatin1Char('0')),
                   "JPEG", 95);
    }
    // The customer's record is made from its name and folder. The list is refilled afterwards so
    // that the workspace's drop-down can offer the new customer.
    const customers::CreatedCustomer created =
        customers::CreateCustomer({name, folder, QString()}, customers::ImportOptions());
    f.workspace().FillCustomerList();
    return QString::number(created.id);
}

// Each channel may differ by up to 39, because JPEG saving shifts plain colours a little; pure red
// can come back as, say, (250, 3, 0).
bool Near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
           qAbs(a.blue() - b.blue()) < 40;
}

// For a fitted picture the middle of the view lies inside the photo, so its colour is the sample's
// colour rather than the margin's.
QColor CentreOf(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Every thread of the pool kept busy until opened: drawings queue up behind it.
class BusyPool {
  public:
    // One blocking task is started per thread the pool allows. Each signals started and then waits
    // on open, and the constructor returns only after all of them have started, so every later
    // drawing has to queue.
    explicit BusyPool(QThreadPool& pool) : threads_(pool.maxThreadCount()) {
        for (int i = 0; i < threads_; ++i)
            pool.start([gate = gate_] {
                gate->started.release();
                gate->open.acquire();
            });
        // Blocks until every task is running; without this wait, a drawing started right
        // afterwards could take a thread that is still free.
        gate_->started.acquire(threads_);
    }
    // Frees one waiting task per thread that was taken, which hands the whole pool back to the
    // drawings queued behind it.
    ~BusyPool() { gate_->open.release(threads_); }

  private:
    struct Gate {
        QSemaphore started;
        QSemaphore open;
    };
    int threads_;
    // Shared ownership between this object and every task it started; see the lambda's capture
    // above.
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// What the large view shows once the sample on screen is drawn as a step would draw it.
QImage DrawnAlone(app::Tfrmps& w) {
    // The options mirror the workspace's own: the view's size, the background colour of RzPanel9
    // as the margin, and the current widescreen ratio. The result is then the picture the cache
    // should have produced, drawn without the cache.
    images::DrawOptions options;
    options.size = LargeView(w)->size();
    options.margin =
        testing_support::ControlNamed<QFrame>(&w, "RzPanel9")->palette().color(QPalette::Window);
    options.widescreenRatio = w.State().widescreenRatio;
    return images::DrawPictureFitted(w.State().currentSampleFile, "photo/nophoto.jpg", options)
        .canvas.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestBrowsing : public QObject {
    Q_OBJECT

  private slots:
    // Thirty samples give a slider from 1 to 30, and the strip shows twelve of them from the
    // slider's position. At 25 only six samples remain to fill the cells.
    void thirtySamplesPageAndStop() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("三十张", 30);
        f.choose(id);
        QSlider* bar = f.control<QSlider>("sbar1");
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 30);
        QVERIFY(bar->isEnabled());
        QCOMPARE(StripNumbers(f), Range(1, 12));
        QCOMPARE(f.currentDisplayNumber(), 1);
        QCOMPARE(BlueFrame(f), 1);
        bar->setValue(25);
        QCOMPARE(StripNumbers(f), Range(25, 30));
        // Ten steps from 25 stop at 30, where the strip shows only the last sample.
        for (int i = 0; i < 10; ++i) f.workspace().scrarr2Click();
        QCOMPARE(bar->value(), 30);
        QCOMPARE(StripNumbers(f), QList<int>{30});
        f.workspace().scrarr1Click();
        QCOMPARE(bar->value(), 29);
    }

    // With no samples the slider keeps its range of 1 to 1, and the id of the sample shown before
    // is left unchanged.
    void oneSampleAndNoSamples() {
        WorkspaceFixture f;
        const QString one = f.addCustomer("一张", 1);
        const QString none = f.addCustomer("没有样片", 0);
        f.choose(one);
        QSlider* bar = f.control<QSlider>("sbar1");
        QCOMPARE(qMakePair(bar->minimum(), bar->maximum()), qMakePair(1, 1));
        f.workspace().scrarr1Click();
        f.workspace().scrarr2Click();
        QCOMPARE(bar->value(), 1);
        QCOMPARE(StripNumbers(f), QList<int>{1});
        const qint64 shownBefore = f.workspace().State().currentSampleId;

        f.choose(none);
        QCOMPARE(qMakePair(bar->minimum(), bar->maximum()), qMakePair(1, 1));
        QCOMPARE(StripNumbers(f), QList<int>{});
        QVERIFY(f.workspace().State().currentSampleFile.isEmpty());
        QVERIFY(!LargeView(f.workspace())->pixmap().isNull());  // the placeholder
        QCOMPARE(f.workspace().State().currentSampleId, shownBefore);
        // Stepping has no sample to start from: the conversion error, and nothing else.
        widgets::GuardHandler(&f.workspace(), [&] { f.workspace().Image25Click(); });
        // The guard catches the conversion failure, so that its message is the only error box
        // shown.
        QCOMPARE(f.dialogs().Texts("error"), QStringList{"'' is not a valid integer value."});
        // Auto-browse stops instead of repeating that error every three seconds.
        f.workspace().Image26Click();
        f.workspace().tim6Timer();
        QVERIFY(!f.control<QTimer>("tim6")->isActive());
        QCOMPARE(f.dialogs().Texts("error").size(), 1);
    }

    // Sample 2 is picked into two albums and sample 4 into one; markers go by sample, so the
    // second and fourth cells are marked once each.
    void markersAndBlueFrameFollowTheData() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("标记", 4);
        f.pick(id, f.sampleAt(id, 2), "精修相册");
        f.pick(id, f.sampleAt(id, 2), "放大摆台");
        f.pick(id, f.sampleAt(id, 4), "精修相册");
        f.choose(id);
        QCOMPARE(Markers(f, 4), (QList<bool>{false, true, false, true}));
        // Clicking the third cell moves the blue frame there but not the strip, and redrawing the
        // page around the current sample keeps the frame on that cell.
        f.workspace().disimgClick(3);
        QCOMPARE(BlueFrame(f), 3);
        QCOMPARE(f.workspace().strip()->Position(), 1);  // a click does not move the strip
        f.workspace().ShowSamplePage(1, f.workspace().State().currentSampleId);
        QCOMPARE(BlueFrame(f), 3);
        // The next step goes on from the clicked sample.
        f.workspace().Image25Click();
        QCOMPARE(f.currentDisplayNumber(), 4);
        QCOMPARE(StripNumbers(f), QList<int>{4});
    }

    // Previous on the first sample and next on the last leave the shown sample where it is, and
    // neither shows a box.
    void previousAndNextStopAtTheEnds() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("两头", 3);
        f.choose(id);
        f.workspace().Image24Click();
        QCOMPARE(f.currentDisplayNumber(), 1);
        f.workspace().Image25Click();
        f.workspace().Image25Click();
        QCOMPARE(f.currentDisplayNumber(), 3);
        QCOMPARE(f.workspace().strip()->Position(), 3);
        f.workspace().Image25Click();
        QCOMPARE(f.currentDisplayNumber(), 3);
        f.workspace().Image24Click();
        QCOMPARE(f.currentDisplayNumber(), 2);
        QVERIFY(f.dialogs().shown.empty());
    }

    // With the strip at 5, cell 1 holds sample 5. Each tick of the three-second timer then steps
    // once, so three ticks reach 6, 7 and 8.
    void autoBrowseStopsAtTheLastSample() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("自动", 8);
        f.choose(id);
        f.workspace().strip()->SetPosition(5);
        f.workspace().ShowSample(1);
        f.workspace().Image26Click();
        QTimer* timer = f.control<QTimer>("tim6");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            f.workspace().tim6Timer();
            seen << f.currentDisplayNumber();
        }
        QCOMPARE(seen, (QList<int>{6, 7, 8}));
        QVERIFY(timer->isActive());
        // The tick that finds no sample past the last one stops the timer and stays on sample 8.
        f.workspace().tim6Timer();
        QVERIFY(!timer->isActive());
        QCOMPARE(f.currentDisplayNumber(), 8);
    }

    // Image5Click(true) adds 90 degrees and wraps back to 0 after 270; false takes off 90 without
    // wrapping, so from 0 it gives -90. Showing another sample resets the angle to 0.
    void rotationReturnsUpright() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("旋转", 1);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        // Rotations redraw through the picture cache, so each comparison first waits until no
        // drawing is pending.
        QTRY_VERIFY(!w.pictureCache().waiting());
        const QImage upright = Shown(LargeView(w));
        QList<int> angles;
        for (int i = 0; i < 4; ++i) {
            w.Image5Click(true);
            angles << w.State().rotationAngle;
        }
        QCOMPARE(angles, (QList<int>{90, 180, 270, 0}));
        QTRY_VERIFY(!w.pictureCache().waiting());
        QCOMPARE(Shown(LargeView(w)), upright);
        w.Image5Click(true);
        QTRY_VERIFY(!w.pictureCache().waiting());
        // A landscape photo turned a quarter stands upright: taller than wide on screen.
        const QImage turned = Shown(LargeView(w));
        // The top-left pixel is taken as the margin. Counting margin pixels from the left along
        // the middle row gives the width of the side margin, which is wide only when the picture
        // stands taller than it is broad.
        const QRgb margin = turned.pixel(0, 0);
        int left = 0;
        while (left < turned.width() && turned.pixel(left, turned.height() / 2) == margin) ++left;
        QVERIFY(left > turned.width() / 4);
        w.Image5Click(false);
        QCOMPARE(w.State().rotationAngle, 0);
        QTRY_VERIFY(!w.pictureCache().waiting());
        QCOMPARE(Shown(LargeView(w)), upright);
        w.Image5Click(false);
        QCOMPARE(w.State().rotationAngle, -90);
        w.ShowSample(1);
        QCOMPARE(w.State().rotationAngle, 0);
    }

    // The box's state is written to SysSet as 是 or 否. Before any sample is shown a click only
    // stores it; once a sample is shown a click also redraws the view.
    void widescreenBoxStoresItsSetting() {
        WorkspaceFixture f;
        QCheckBox* box = f.control<QCheckBox>("rzcbwidthsale");
        auto stored = [] {
            return data::LookupValue("SysSet", "itemvalue", "itemname='openwidthsale'");
        };
        box->click();  // before any sample: only stored
        QCOMPARE(stored(), QString("是"));
        const QString id = f.addCustomer("宽屏", 1);
        f.choose(id);
        QTRY_VERIFY(!f.workspace().pictureCache().waiting());
        const QImage narrowed = Shown(LargeView(f.workspace()));
        box->click();
        QCOMPARE(stored(), QString("否"));
        QTRY_VERIFY(!f.workspace().pictureCache().waiting());
        QVERIFY(Shown(LargeView(f.workspace())) != narrowed);
        QVERIFY(f.dialogs().shown.empty());
    }

    // Notes are kept in photoinfo.zzyq for the current sample. The apostrophe in the text checks
    // that it is stored exactly as typed.
    void notes() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("备注", 2);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QLineEdit* box = f.control<QLineEdit>("rezzyq");
        auto stored = [&] {
            return data::QueryRows("select zzyq from photoinfo where id=" +
                                   QString::number(w.State().currentSampleId))
                .front()
                .value("zzyq");
        };
        QCOMPARE(box->placeholderText(), kNotePrompt);
        QCOMPARE(box->text(), QString());
        // Before anything is saved the column is NULL; saving an empty box later writes an empty
        // string, which is checked not to be NULL.
        QVERIFY(stored().isNull());
        box->setText("加急 O'Neil 版");
        w.SpeedButton5Click();
        QCOMPARE(stored().toString(), QString("加急 O'Neil 版"));
        w.Image25Click();
        w.Image24Click();
        QCOMPARE(box->text(), QString("加急 O'Neil 版"));
        // Blanks are stored as typed, but the box shows them trimmed; empty, the box shows its
        // prompt.
        box->setText("   ");
        w.SpeedButton5Click();
        QCOMPARE(stored().toString(), QString("   "));
        w.ShowSample(1);
        QCOMPARE(box->text(), QString());  // blanks show as the prompt
        w.SpeedButton5Click();             // an empty box clears the note
        QCOMPARE(stored().toString(), QString(""));
        QVERIFY(!stored().isNull());
        // Text equal to the prompt is treated as an empty box, so it stores an empty note and the
        // box is emptied.
        box->setText(kNotePrompt);  // the prompt typed in is no note either
        w.SpeedButton5Click();
        QCOMPARE(stored().toString(), QString(""));
        QCOMPARE(box->text(), QString());

        // A stored note shown trimmed and left alone is not written back trimmed.
        data::Execute("update photoinfo set zzyq='  加急  ' where id=" +
                      QString::number(w.State().currentSampleId));
        // The padded note shows trimmed. Stepping away and back without editing it must leave the
        // stored value padded.
        w.ShowSample(1);
        QCOMPARE(box->text(), QString("加急"));
        w.Image25Click();
        w.Image24Click();
        QCOMPARE(stored().toString(), QString("  加急  "));
    }

    // After a step with the focus in the note box, typing starts a new note.
    void promptNeverBecomesText() {
        // The window has to be active for the note box to take the focus; otherwise the key clicks
        // would not reach it as a user's typing would.
        WorkspaceFixture f;
        const QString id = f.addCustomer("提示", 3);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* box = f.control<QLineEdit>("rezzyq");
        box->setFocus();
        QVERIFY(box->hasFocus());
        w.Image25Click();
        QCOMPARE(box->text(), QString());
        // Right after the step the box is empty rather than filled with prompt text, so the keys
        // make exactly A4, which is saved for sample 2.
        QTest::keyClicks(box, "A4");
        QCOMPARE(box->text(), QString("A4"));
        w.SpeedButton5Click();
        QCOMPARE(data::LookupValue("photoinfo", "zzyq", "id=" + QString::number(f.sampleAt(id, 2))),
                 QString("A4"));
    }

    // A note typed and not saved is saved for its own sample, whichever way the
    // customer leaves it.
    void unsavedNoteIsSavedOnLeaving_data() {
        // Each row names one way of leaving the sample whose note was typed.
        QTest::addColumn<QString>("way");
        for (const char* way : {"next", "strip cell", "auto-browse", "album cell", "pick",
                                "customer switch", "exit button", "window closed"})
            QTest::newRow(way) << QString(way);
    }
    void unsavedNoteIsSavedOnLeaving() {
        QFETCH(QString, way);
        WorkspaceFixture f;
        const QString id = f.addCustomer("离开", 4);
        const QString other = f.addCustomer("下一位", 1);
        // The pick gives the first album a sample other than the first, so the album-cell route
        // has somewhere else to go.
        f.pick(id, f.sampleAt(id, 3), "精修相册");
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        const qint64 first = w.State().currentSampleId;
        // Typed with key clicks, as a user would, and not saved with the save button before
        // leaving.
        QTest::keyClicks(f.control<QLineEdit>("rezzyq"), "A4 O'Neil");
        if (way == "next") {
            w.Image25Click();
        } else if (way == "strip cell") {
            w.disimgClick(2);
        } else if (way == "auto-browse") {
            w.Image26Click();
            w.tim6Timer();
        } else if (way == "album cell") {
            w.ShowAlbumSample(1);
        } else if (way == "pick") {
            w.albums()->ActivateAlbum(1);
            w.SpeedButton1Click();
        } else if (way == "customer switch") {
            f.choose(other);
        } else if (way == "exit button") {
            w.sbtnexitClick();
        } else {
            QCloseEvent close;
            QApplication::sendEvent(&w, &close);
        }
        QCOMPARE(data::LookupValue("photoinfo", "zzyq", "id=" + QString::number(first)),
                 QString("A4 O'Neil"));
        QVERIFY(f.dialogs().shown.empty());
        // Exit and close leave no next sample, so only the other routes check that another sample
        // is shown, with its own empty note.
        if (way != "exit button" && way != "window closed") {
            QVERIFY(w.State().currentSampleId != first);
            const QLineEdit* box = f.control<QLineEdit>("rezzyq");
            QCOMPARE(box->text(), QString());  // the next sample's own note
        }
    }

    // The timer holds back while a box is open, and the question's sample is the one
    // that was shown when it was asked.
    void autoBrowseHoldsWhileABoxIsOpen() {
        // The delete question is held open while whileOpen runs. The two ticks fired during it
        // must not move the workspace, so the sample deleted is the one shown when the question
        // was asked.
        WorkspaceFixture f;
        const QString id = f.addCustomer("定格", 6);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        w.strip()->SetPosition(2);
        w.ShowSample(1);
        const qint64 asked = w.State().currentSampleId;
        const qint64 third = f.sampleAt(id, 3);
        w.Image26Click();
        f.dialogs().whileOpen = [&] {
            w.tim6Timer();
            w.tim6Timer();
        };
        w.delphotoClick();
        f.dialogs().whileOpen = nullptr;
        QVERIFY(data::LookupValue("photoinfo", "id", "id=" + QString::number(asked)).isEmpty());
        // One of six samples is gone, leaving five rows for the customer.
        QCOMPARE(data::LookupValue("photoinfo", "count(*)", "customerid=" + id), QString("5"));
        QCOMPARE(w.State().currentSampleId, third);  // the sample that followed
        QVERIFY(f.control<QTimer>("tim6")->isActive());
        // The timer survived the box. Its next tick steps past the sample that followed, which is
        // numbered 3 now that six samples have become five.
        w.tim6Timer();  // and on it goes once the box is closed
        QCOMPARE(f.currentDisplayNumber(), 3);
    }

    // The limit counts bytes as GBK encodes them: the Chinese character used takes two bytes and a
    // letter one. So 75 characters (150 bytes) or 150 letters are accepted, and one more of either
    // is rejected.
    void noteLimitCountsGbkBytes() {
        WorkspaceFixture f;
        QLineEdit* box = f.control<QLineEdit>("rezzyq");
        const QValidator* limit = box->validator();
        QVERIFY(limit);
        int cursor = 0;
        QString fits = QString(75, QChar(0x6837)), over = QString(76, QChar(0x6837));
        QString letters = QString(150, 'a'), tooMany = QString(151, 'a');
        QCOMPARE(limit->validate(fits, cursor), QValidator::Acceptable);
        QCOMPARE(limit->validate(over, cursor), QValidator::Invalid);
        QCOMPARE(limit->validate(letters, cursor), QValidator::Acceptable);
        QCOMPARE(limit->validate(tooMany, cursor), QValidator::Invalid);
    }

    // Sample 3 is picked into two albums and sample 4 into one, so the statistics count two picked
    // samples from three picks.
    void deletingSamples() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("删除", 5);
        f.pick(id, f.sampleAt(id, 3), "精修相册");
        f.pick(id, f.sampleAt(id, 3), "放大摆台");
        f.pick(id, f.sampleAt(id, 4), "精修相册");
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        const qint64 fourth = f.sampleAt(id, 4);
        w.strip()->SetPosition(3);
        w.ShowSample(1);
        QVERIFY(w.Label1->text().startsWith("样片总数:5   入选:2 "));

        // Answering No, or closing the question, deletes nothing. Later questions get the default
        // answer, Yes.
        f.dialogs().answers = {Answer::No, Answer::Closed};
        w.delphotoClick();
        w.delphotoClick();
        QCOMPARE(data::QueryRows("select * from photoinfo").size(), size_t(5));

        w.delphotoClick();  // Yes
        QCOMPARE(f.dialogs().Texts("question").last(),
                 QString("删除样片将同时从已入选此样片的相册中删除,确定要删除吗?"));
        // Deleting the third sample also removes its two picks, leaving only sample 4's. The strip
        // keeps position 3, which now holds the former fourth sample.
        QCOMPARE(w.strip()->Maximum(), 4);
        QCOMPARE(w.State().currentSampleId, fourth);  // the sample that followed
        QCOMPARE(StripNumbers(f), Range(3, 4));
        QCOMPARE(data::QueryRows("select * from xcphoto").size(), size_t(1));
        QVERIFY(w.Label1->text().startsWith("样片总数:4   入选:1"));

        // Deleting the last sample moves the strip to the new last one.
        w.strip()->SetPosition(4);
        w.ShowSample(1);
        w.delphotoClick();
        QCOMPARE(w.strip()->Maximum(), 3);
        QCOMPARE(w.strip()->Position(), 3);
        QCOMPARE(f.currentDisplayNumber(), 3);

        // With the strip at the start, it is refilled from the first sample.
        w.strip()->SetPosition(1);
        w.ShowSample(2);
        w.delphotoClick();
        QCOMPARE(StripNumbers(f), Range(1, 2));
        QCOMPARE(f.currentDisplayNumber(), 1);
    }

    // An arrow key steps through samples only when the focus is outside the text boxes; in the
    // note box it moves the cursor instead.
    void keyboardStepsOutsideTextBoxes() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("键盘", 3);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.strip()->setFocus();
        // Sends to the window itself if nothing has taken the focus, so the key is never sent to a
        // null widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w,
                        Qt::Key_Right);
        QCOMPARE(f.currentDisplayNumber(), 2);
        f.control<QLineEdit>("rezzyq")->setFocus();
        QTest::keyClick(f.control<QLineEdit>("rezzyq"), Qt::Key_Right);
        QCOMPARE(f.currentDisplayNumber(), 2);
        w.strip()->setFocus();
        QTest::keyClick(w.strip(), Qt::Key_Left);
        QCOMPARE(f.currentDisplayNumber(), 1);
    }

    // Showing the first sample also draws its neighbour ahead, so the next step is served from the
    // cache and adds exactly one hit.
    void neighboursAreDrawnAheadAndRecheckedOnDisk() {
        WorkspaceFixture f;
        const QString id = f.addCustomer("预读", 3);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QTRY_VERIFY(!w.pictureCache().waiting());
        const int hits = w.pictureCache().hits();
        w.Image25Click();
        QCOMPARE(w.pictureCache().hits(), hits + 1);
        // The same picture as drawing it without the cache.
        images::DrawOptions options;
        options.size = LargeView(w)->size();
        options.margin = f.control<QFrame>("RzPanel9")->palette().color(QPalette::Window);
        options.widescreenRatio = w.State().widescreenRatio;
        const QImage direct =
            images::DrawPictureFitted(w.State().currentSampleFile, "photo/nophoto.jpg", options)
                .canvas.convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE(Shown(LargeView(w)), direct);

        // Sample 3 was drawn ahead; change it on disk, and the step must draw it anew.
        const QString third =
            data::LookupValue("photoinfo", "filename", "id=" + QString::number(f.sampleAt(id, 3)));
        QFile::remove(third);
        QImage blue(96, 64, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(third, "JPEG"));
        // The modification time is moved five seconds ahead, so the cache sees a changed file even
        // when it was rewritten within the same second as the earlier drawing.
        QFile touched(third);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                            QFileDevice::FileModificationTime);
        touched.close();
        // Because the file changed, the step finds no usable cached picture and must draw sample 3
        // again. That adds no hit, and the new picture's middle is blue.
        const int before = w.pictureCache().hits();
        w.Image25Click();
        QCOMPARE(w.pictureCache().hits(), before);
        QTRY_VERIFY(!w.pictureCache().waiting());
        const QImage shown = Shown(LargeView(w));
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(centre.blue() > 200 && centre.red() < 60, qPrintable(centre.name()));
    }

    // Holding the arrow key: every press moves the strip and the information box at once,
    // and of the samples passed over only the last is drawn (with its neighbour ahead).
    void onlyTheNewestPictureIsDrawnAndShown() {
        // Eight coloured samples, so the shown picture can be recognised by its colour.
        WorkspaceFixture f;
        const QString id = ColouredCustomer(f, "连按", 8);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QTRY_VERIFY(!w.pictureCache().waiting());
        // Waits for drawings ahead from the first choice to end, so that the drawings counter and
        // the signal spy start from a quiet cache.
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        QSignalSpy shown(&w.pictureCache(), &workspace::PictureCache::pictureReady);
        const int drawings = w.pictureCache().drawings();
        {
            // With every pool thread blocked, the seven steps can only queue drawings. Meanwhile
            // the sample number, file label and strip must already have moved to sample 8, with
            // that sample in cell 1.
            const BusyPool busy(w.pictureCache().pool());
            for (int i = 0; i < 7; ++i) w.Image25Click();
            QCOMPARE(f.currentDisplayNumber(), 8);
            QCOMPARE(testing_support::ControlNamed<QLabel>(&w, "lblfilepath")->text(),
                     QString("文件地址:008.jpg"));
            QCOMPARE(BlueFrame(f), 1);
            QVERIFY(w.pictureCache().waiting());
        }
        QTRY_VERIFY(!w.pictureCache().waiting());
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        // Once the pool is free, only two drawings happen, sample 8 and its neighbour ahead, and
        // only one picture is handed to the view.
        QCOMPARE(w.pictureCache().drawings() - drawings, 2);
        QCOMPARE(shown.size(), 1);
        QVERIFY(Near(CentreOf(Shown(LargeView(w))), kColours[7]));
        QCOMPARE(Shown(LargeView(w)), DrawnAlone(w));
    }

    // A drawing under way when the customer moves on finishes unseen; the neighbour it
    // now is stays drawn for the step back.
    void aPictureLeftWhileDrawnIsNotShown() {
        // Four coloured samples; the cache is cleared so that sample 2 must be drawn on the step
        // to it.
        WorkspaceFixture f;
        const QString id = ColouredCustomer(f, "离开中", 4);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QTRY_VERIFY(!w.pictureCache().waiting());
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        w.pictureCache().Clear();
        QSemaphore started, proceed;
        // The hook runs on a pool thread. It holds the drawing of 002.jpg until released, so the
        // step to sample 3 happens while 2 is still being drawn.
        w.pictureCache().SetBeforeDrawing([&](const QString& file) {
            if (file.endsWith("002.jpg")) {
                started.release();
                proceed.acquire();
            }
        });
        QSignalSpy shown(&w.pictureCache(), &workspace::PictureCache::pictureReady);
        w.Image25Click();
        // Waits up to five seconds for the drawing of sample 2 to reach the hook before stepping
        // on.
        QVERIFY(started.tryAcquire(1, 5000));
        w.Image25Click();
        QTRY_VERIFY(!w.pictureCache().waiting());
        QVERIFY(Near(CentreOf(Shown(LargeView(w))), kColours[2]));
        proceed.release();
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        // The result of the held drawing reaches the window's thread through the event loop. After
        // the wait, the single signal counted is still that of sample 3.
        QTest::qWait(20);  // the finished drawing reaches the window's thread
        QCOMPARE(shown.size(), 1);
        QVERIFY(Near(CentreOf(Shown(LargeView(w))), kColours[2]));
        // The hook now runs on pool threads at the same time as this code, so the list of drawn
        // files is guarded by a mutex.
        QMutex lock;
        QStringList drawn;
        w.pictureCache().SetBeforeDrawing([&](const QString& file) {
            const QMutexLocker locked(&lock);
            drawn << QFileInfo(file).fileName();
        });
        const int hits = w.pictureCache().hits();
        // The finished drawing of sample 2 was kept as sample 3's neighbour, so stepping back is a
        // hit, shown at once and not drawn again.
        w.Image24Click();  // back onto it: kept, shown at once and not drawn again
        QCOMPARE(w.pictureCache().hits(), hits + 1);
        QVERIFY(!w.pictureCache().waiting());
        QVERIFY(Near(CentreOf(Shown(LargeView(w))), kColours[1]));
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        w.pictureCache().SetBeforeDrawing(nullptr);
        QVERIFY2(!drawn.contains("002.jpg"), qPrintable(drawn.join(' ')));
    }

    // A drawing under way stops half-way when the screen's wish passes it over or it is
    // forgotten, and its thread is free at once; a neighbour drawn ahead goes on whatever is
    // wished meanwhile and is kept. Nothing stopped is ever handed over.
    void aDrawingPassedOverStopsHalfWay_data() {
        // A drawing started ahead with Prefetch is stopped only by Clear. A drawing asked for with
        // Want is stopped by any of the three follow-ups.
        QTest::addColumn<bool>("drawnAhead");  // Prefetch, not Want
        QTest::addColumn<QString>("then");     // "want" another picture, "nothing" or "clear"
        QTest::addColumn<bool>("stops");
        QTest::newRow("wish passed over") << false << "want" << true;
        QTest::newRow("wish withdrawn") << false << "nothing" << true;
        QTest::newRow("wish forgotten") << false << "clear" << true;
        QTest::newRow("drawn ahead, another wished") << true << "want" << false;
        QTest::newRow("drawn ahead, nothing wished") << true << "nothing" << false;
        QTest::newRow("drawn ahead, forgotten") << true << "clear" << true;
    }
    // Uses a cache on its own, with no workspace or database. The large demo photo is held by the
    // hook until the follow-up has been made.
    void aDrawingPassedOverStopsHalfWay() {
        QFETCH(bool, drawnAhead);
        QFETCH(QString, then);
        QFETCH(bool, stops);
        testing_support::RuntimeFixture f(testing_support::RuntimeFixture::Database::None);
        const QString big = f.file("big.jpg"), small = f.file("small.jpg");
        QVERIFY(images::SaveJpeg(images::MakeDemoPhoto(3000, 2000, 3, QString()), big));
        QImage green(96, 64, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(small, "JPEG"));
        images::DrawOptions options;
        options.size = QSize(800, 600);
        options.margin = Qt::gray;
        const QString placeholder = QStringLiteral("photo/nophoto.jpg");

        workspace::PictureCache cache;
        QSemaphore started, proceed;
        cache.SetBeforeDrawing([&](const QString& file) {
            if (file != big) return;
            started.release();
            proceed.acquire();
        });
        QSignalSpy handed(&cache, &workspace::PictureCache::pictureReady);
        if (drawnAhead)
            cache.Prefetch(big, placeholder, options);
        else
            QVERIFY(!cache.Want(big, placeholder, options));
        QVERIFY(started.tryAcquire(1, 10000));
        if (then == "want") QVERIFY(!cache.Want(small, placeholder, options));
        if (then == "nothing") cache.WantNothing();
        if (then == "clear") cache.Clear();
        proceed.release();
        QTRY_COMPARE(cache.pool().activeThreadCount(), 0);
        // abandoned counts the drawings stopped half way, one when the row expects a stop and none
        // otherwise.
        QCOMPARE(cache.abandoned(), stops ? 1 : 0);
        QCoreApplication::processEvents();  // what the threads finished reaches the cache
        QVERIFY(!cache.waiting());
        // Only a follow-up Want hands anything over, and what it hands over is the small picture,
        // never the big one.
        QCOMPARE(handed.size(), then == "want" ? 1 : 0);
        if (then == "want") QCOMPARE(handed[0][0].value<workspace::FittedPicture>().file, small);
        cache.SetBeforeDrawing(nullptr);
        // Want answers at once only when the big picture was finished and kept, that is when it
        // was not stopped and the cache was not cleared.
        const bool kept = cache.Want(big, placeholder, options).has_value();
        QCOMPARE(kept, !stops && then != "clear");
    }

    // While the picture is on its way the large view shows the sample's stored thumbnail
    // scaled up to where the photo will be, and everything around it is of that sample.
    void theThumbnailStandsInUntilThePictureArrives() {
        // The second coloured sample is the large one, so its picture is slow to draw and is
        // scaled down to a zoom below 100.
        WorkspaceFixture f;
        const QString id = ColouredCustomer(f, "缩略图", 3);
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        QLabel* view = LargeView(w);
        QTRY_VERIFY(!w.pictureCache().waiting());
        QTRY_COMPARE(w.pictureCache().pool().activeThreadCount(), 0);
        w.pictureCache().Clear();
        images::DrawOptions options;
        options.size = view->size();
        // The zoom and placement are worked out from the photo's real size, which is where the
        // final picture will sit in the view.
        const std::optional<int> zoom = images::FittedZoomPercent(kLargePhoto, options);
        const images::Placement p = images::FitPicture(view->width(), view->height(),
                                                       kLargePhoto.width(), kLargePhoto.height());
        {
            // While the pool is blocked the picture cannot arrive, so the view must show the
            // thumbnail, filling the same placement and with the margin colour around it.
            const BusyPool busy(w.pictureCache().pool());
            w.Image25Click();
            QVERIFY(w.pictureCache().waiting());
            const QImage interim = Shown(view);
            QCOMPARE(interim.size(), view->size());
            QVERIFY(Near(CentreOf(interim), kColours[1]));
            // Eight pixels inside the placement's corner, clear of any blur at its edge.
            QVERIFY(Near(interim.pixelColor(p.x + 8, p.y + 8), kColours[1]));
            const QColor margin = testing_support::ControlNamed<QFrame>(&w, "RzPanel9")
                                      ->palette()
                                      .color(QPalette::Window);
            // If the photo leaves margins at the sides, a point two pixels left of it is checked;
            // otherwise a point two pixels above it.
            const QPoint outside =
                p.x > 2 ? QPoint(p.x - 2, view->height() / 2) : QPoint(view->width() / 2, p.y - 2);
            QCOMPARE(interim.pixelColor(outside), margin);
            QVERIFY(zoom && *zoom < 100);
            // The zoom shown is that of the real photo even before it arrives, and stays the same
            // once it does.
            QCOMPARE(w.State().zoomPercent, *zoom);
            QCOMPARE(testing_support::ControlNamed<QLabel>(&w, "lblfilepath")->text(),
                     QString("文件地址:002.jpg"));
            QCOMPARE(StripNumbers(f).value(0), 2);
            QCOMPARE(BlueFrame(f), 1);
        }
        QTRY_VERIFY(!w.pictureCache().waiting());
        QCOMPARE(Shown(view), DrawnAlone(w));
        QCOMPARE(w.State().zoomPercent, *zoom);
    }

    // A photo that cannot be decoded shows the placeholder stretched over the view, and
    // why is logged; with the placeholder gone too, the error box says so.
    void anUnreadablePhotoShowsThePlaceholder_data() {
        QTest::addColumn<bool>("placeholderGone");
        QTest::newRow("placeholder") << false;
        QTest::newRow("placeholder gone too") << true;
    }
    void anUnreadablePhotoShowsThePlaceholder() {
        QFETCH(bool, placeholderGone);
        WorkspaceFixture f;
        const QString id = f.addCustomer("坏文件", 2);
        // The second sample's file is overwritten in place with a few bytes and text, so it keeps
        // its name but cannot be decoded.
        QFile broken(f.file("shoots/坏文件/002.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(QByteArray("\xff\xd8\xff\xe0") + " not a photo");
        broken.close();
        if (placeholderGone) QVERIFY(QFile::remove(f.file("photo/nophoto.jpg")));
        // The test fails unless this warning, naming the broken file, is logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("picture not drawn as asked:.*002\\.jpg"));
        f.choose(id);
        app::Tfrmps& w = f.workspace();
        w.Image25Click();
        QTRY_VERIFY(!w.pictureCache().waiting());
        QCOMPARE(f.currentDisplayNumber(), 2);
        QLabel* view = LargeView(w);
        // With the placeholder removed as well, nothing can be shown, and the error box names the
        // missing placeholder instead.
        if (placeholderGone) {
            QTRY_COMPARE(f.dialogs().Texts("error"),
                         QStringList{"无法读取图片文件: photo/nophoto.jpg."});
        } else {
            // The placeholder is shown stretched over the whole view, so the picture shown equals
            // the file as it is, with no margin.
            QVERIFY(view->hasScaledContents());
            QCOMPARE(Shown(view),
                     QImage(f.file("photo/nophoto.jpg")).convertToFormat(QImage::Format_RGB32));
            QVERIFY(f.dialogs().shown.empty());
        }
    }

    void switchAndRefreshAfterManagement() {
        WorkspaceFixture f;
        const QString first = f.addCustomer("第一位", 2);
        const QString second = f.addCustomer("第二位", 3);
        f.choose(second);
        app::Tfrmps& w = f.workspace();
        QCOMPARE(w.State().customerId, second);
        QCOMPARE(w.State().customerPhotoPath, f.file("shoots/第二位"));
        QCOMPARE(f.control<QLabel>("lblfilepath")->text(), QString("文件地址:001.jpg"));
        const QTabBar* tabs = f.control<QTabBar>("rpczctypelist");
        QCOMPARE(tabs->count(), 4);  // 全部 and the three default albums
        // Closing the chosen customer and refreshing drops it from the list, which leaves only the
        // first customer and selects it.
        data::Execute("update customer set staus='关闭' where customerid=" + second);
        w.RefreshCustomersAfterManagement();
        QCOMPARE(w.State().customerId, first);
        QCOMPARE(w.Rzcbcustomer->currentText(), QString("第一位"));
        QCOMPARE(w.Rzcbcustomer->count(), 1);
    }

    // Another station holds rows the switch needs: the lock message, and the workspace stays
    // wholly on the customer it showed, the drop-down too; once the rows are free, a pick
    // and the note typed are that customer's.
    void switchRefusedByALockStaysOnTheCustomer_data() {
        QTest::addColumn<bool>("noteTyped");  // the switch first stores a typed note
        // What the other station holds on the server; on the file, a write transaction.
        QTest::addColumn<QString>("serverLock");
        QTest::newRow("a typed note, samples held")
            << true << "lock table photoinfo in exclusive mode";
        QTest::newRow("the chosen customer's picks held from reading")
            << false << "lock table xcphoto in access exclusive mode";
    }
    void switchRefusedByALockStaysOnTheCustomer() {
        QFETCH(bool, noteTyped);
        QFETCH(QString, serverLock);
        // On the file nothing holds rows from reading.
        if (!noteTyped && !testing_support::ServerRun()) QSKIP("reads are never held on the file");
        WorkspaceFixture f;
        const QString first = f.addCustomer("第一位", 3);
        const QString second = f.addCustomer("第二位", 4);
        app::Tfrmps& w = f.workspace();
        f.choose(first);
        w.strip()->SetPosition(2);
        w.ShowSample(1);
        const qint64 shown = w.State().currentSampleId;
        QCOMPARE(shown, f.sampleAt(first, 2));
        auto* note = f.control<QLineEdit>("rezzyq");
        if (noteTyped) note->setText("加急");
        // The test need not wait the full 5 s.
        data::Execute(testing_support::ServerRun() ? "set lock_timeout = '300ms'"
                                                   : "pragma busy_timeout = 300");
        {
            // A second connection stands in for another station. On the server it takes the row's
            // table lock inside a transaction; on the file, begin immediate takes the write lock.
            QSqlDatabase other = testing_support::OpenOtherStation(f.database(), "other");
            QVERIFY(other.isOpen());
            QSqlQuery held(other);
            if (testing_support::ServerRun()) {
                QVERIFY(other.transaction());
                QVERIFY2(held.exec(serverLock), qPrintable(held.lastError().text()));
            } else {
                QVERIFY2(held.exec("begin immediate"), qPrintable(held.lastError().text()));
            }
            // Chosen in the opened list: the box shows the name before the workspace hears.
            const int index = w.Rzcbcustomerid->findText(second);
            // Sets the box and then emits activated, as the open list does, so the box already
            // shows the new name when the workspace is told.
            w.Rzcbcustomer->setCurrentIndex(index);
            emit w.Rzcbcustomer->activated(index);

            // After the short lock timeout the switch is refused with the lock message, and every
            // visible part of the workspace still belongs to the first customer.
            QCOMPARE(f.dialogs().Texts("error"),
                     QStringList{"另一台电脑正在修改同样的数据,请稍后再试."});
            QCOMPARE(w.Rzcbcustomer->currentText(), QString("第一位"));
            QCOMPARE(w.Rzcbcustomerid->currentText(), first);
            QCOMPARE(w.State().customerId, first);
            QCOMPARE(w.State().currentSampleId, shown);
            QCOMPARE(w.strip()->SampleIdAt(1), QString::number(shown));
            QCOMPARE(f.control<QLabel>("lblfilepath")->text(), QString("文件地址:002.jpg"));
            QCOMPARE(note->text(), QString(noteTyped ? "加急" : ""));
            QCOMPARE(w.strip()->Maximum(), 3);
            if (testing_support::ServerRun())
                QVERIFY(other.rollback());
            else
                QVERIFY(held.exec("rollback"));
            // The query is released and the connection closed before removeDatabase, which Qt
            // requires to be done with no query or handle still using that connection.
            held = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase("other");
        // Once the lock is gone, the statistics line is back to the first customer's.
        QCOMPARE(w.Label1->text(), workspace::ComposeStatistics(first));

        // A pick made now goes to the first customer's shown sample, and the second customer has
        // none.
        w.albums()->ActivateAlbum(1);
        w.SpeedButton1Click();
        QCOMPARE(
            data::LookupValue("xcphoto", "count(*)",
                              "customerid=" + first + " and photoid=" + QString::number(shown)),
            QString("1"));
        QCOMPARE(data::LookupValue("xcphoto", "count(*)", "customerid=" + second), QString("0"));
        if (noteTyped)
            QCOMPARE(data::LookupValue("photoinfo", "zzyq", "id=" + QString::number(shown)),
                     QString("加急"));
        f.choose(second);  // and the switch goes through now
        QCOMPARE(w.State().customerId, second);
        QCOMPARE(w.Rzcbcustomer->currentText(), QString("第二位"));
    }

    // On a 1366 x 768 screen all twelve cells fit the strip, and a long statistics line
    // wraps within its place instead of running under the staff buttons.
    void smallScreenShowsTheWholeStripAndLine() {
        WorkspaceFixture f;
        // Fourteen samples fill all twelve cells. Three more albums are added to the three default
        // ones, and album i gets samples 1 to i+1, so the first sample sits in all six albums.
        const QString id = f.addCustomer("小屏幕", 14);
        const QStringList albums{"精修相册",     "放大摆台",   "电子相册",
                                 "婚纱外景精选", "全家福合影", "儿童成长纪念册"};
        for (int i = 3; i < albums.size(); ++i)
            data::Execute("insert into customerxc(customerid,xcmc) values(" + id + ",'" +
                          albums[i] + "')");
        for (int i = 0; i < albums.size(); ++i)
            for (int n = 0; n <= i; ++n) f.pick(id, f.sampleAt(id, n + 1), albums[i]);
        app::Tfrmps& w = f.workspace();
        w.resize(1366, 768);
        f.choose(id);

        const auto& strip = *w.strip();
        QCOMPARE(StripNumbers(f), Range(1, 12));
        for (int i = 0; i < workspace::kStripCells; ++i) {
            const QFrame* frame = f.control<QFrame>("dissp", i + 1);
            const QLabel* image = f.control<QLabel>("disimg", i + 1);
            QVERIFY(frame->isVisible());
            QVERIFY2(strip.rect().contains(frame->geometry()), qPrintable(QString::number(i)));
            QVERIFY(frame->geometry().contains(image->geometry()));
            QVERIFY(frame->geometry().contains(f.control<QLabel>("diszt", i + 1)->geometry()));
            const QSize shown = image->pixmap().size();
            QVERIFY(shown.width() <= image->width() && shown.height() <= image->height());
            // The thumbnail keeps a width-to-height ratio of 105 to 80; the slack of 105 allows
            // one pixel of rounding in height.
            QVERIFY(qAbs(shown.width() * 80 - shown.height() * 105) <= 105);  // aspect kept
        }
        // The sixth sample is in the last album only, and its marker still shows.
        QVERIFY(f.control<QLabel>("diszt", 6)->isVisible());

        // The albums the sample is in: what does not fit the box ends in "…".
        auto* albumsLine = qobject_cast<widgets::ElidedLabel*>(f.control<QLabel>("lblyrxc"));
        QVERIFY(albumsLine);
        for (const QString& album : albums) QVERIFY(albumsLine->text().contains(album));
        QVERIFY(albumsLine->Elided());
        QVERIFY(albumsLine->ShownText().endsWith(QChar(0x2026)));
        QVERIFY(albumsLine->fontMetrics().horizontalAdvance(albumsLine->ShownText()) <=
                albumsLine->contentsRect().width());

        // Staff logged in: the buttons take their place and the amount closes the line; it
        // wraps between its items, never inside one.
        data::Execute("update customerxc set tczs=0, jxdj=1500 where customerid=" + id);
        w.imgdlClick();
        QVERIFY(w.State().adminLoggedIn);
        auto* line = static_cast<workspace::StatisticsLine*>(w.Label1);
        QCOMPARE(line->text(), workspace::ComposeStatistics(id, true));
        QVERIFY(line->text().contains("加选金额:"));
        QVERIFY(line->wordWrap());
        // The wrapped text fits the line's height and ends left of the staff buttons.
        QVERIFY(line->heightForWidth(line->width()) <= line->height());
        QVERIFY(line->geometry().right() < w.SpeedButton2->geometry().left());
        QVERIFY(line->geometry().bottom() <= line->parentWidget()->height());
        const QStringList shown = line->ShownLines();
        QVERIFY(shown.size() > 1);
        QStringList items;
        // Splitting the shown lines at blanks must give back the same items as the full text,
        // which proves no item was broken across lines.
        for (const QString& part : shown) items << part.split(' ', Qt::SkipEmptyParts);
        QCOMPARE(items, line->text().split(' ', Qt::SkipEmptyParts));
    }

    // The line breaks only between items, its blanks going at a break; an item wider than a
    // whole line breaks inside.
    void statisticsLineWraps_data() {
        // Each row sets the wrap width to the advance of widest in the application font.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widest");  // the width: of this text
        QTest::addColumn<QStringList>("lines");
        const QString line =
            "样片总数:120   入选:35    其中精修相册:32/30 加选2张   加选金额:30.00元";
        QTest::newRow("between items")
            << line << "其中精修相册:32/30 加选2张"
            << QStringList{"样片总数:120   入选:35", "其中精修相册:32/30 加选2张",
                           "加选金额:30.00元"};
        QTest::newRow("narrower: an album's extras go on")
            << line << "其中精修相册:32/30"
            << QStringList{"样片总数:120", "入选:35", "其中精修相册:32/30", "加选2张",
                           "加选金额:30.00元"};
        QTest::newRow("all on one line") << line << line << QStringList{line};
        // An item wider than the whole width is the only case broken inside itself.
        QTest::newRow("an item wider than a line")
            << "<--请点击下拉框"
            << "<--请点击" << QStringList{"<--请点击", "下拉框"};
    }
    void statisticsLineWraps() {
        QFETCH(QString, text);
        QFETCH(QString, widest);
        QFETCH(QStringList, lines);
        const QFontMetrics metrics(QApplication::font());
        QCOMPARE(workspace::WrapAtBlanks(text, metrics, metrics.horizontalAdvance(widest)), lines);
    }

    void statisticsLine() {
        testing_support::RuntimeFixture fixture;
        // No customer id gives an empty line.
        QCOMPARE(workspace::ComposeStatistics(""), QString());
        QList<qint64> samples;
        for (int i = 0; i < 120; ++i)
            samples << data::AppendRow("photoinfo",
                                       {{"customerid", 9}, {"odrnum", i + 1}, {"filename", "x"}});
        QCOMPARE(workspace::ComposeStatistics("9"), QString("样片总数:120   入选:0"));
        auto pick = [](qint64 sample, const QString& album) {
            data::AppendRow("xcphoto", {{"customerid", 9}, {"photoid", sample}, {"xcmc", album}});
        };
        // Samples 0 to 19 go to 婚纱. 外景 takes samples 0 to 2 and then 20 to 34, which makes 35
        // samples picked from 38 picks.
        for (int i = 0; i < 20; ++i) pick(samples[i], "婚纱");
        for (int i = 0; i < 18; ++i) pick(samples[i < 3 ? i : i + 17], "外景");  // 3 also in 婚纱
        const QString line = workspace::ComposeStatistics("9");
        const QString wedding = "婚纱:20  ", outdoor = "外景:18  ";
        // The albums may come in either order, so both orders are accepted.
        QVERIFY(line == "样片总数:120   入选:35    其中" + outdoor + wedding + "   共:38" ||
                line == "样片总数:120   入选:35    其中" + wedding + outdoor + "   共:38");
        // A customer with no rows still gets a line, with both counts at zero.
        QCOMPARE(workspace::ComposeStatistics("10"), QString("样片总数:0   入选:0"));
    }
};

// Creates the application and runs each private slot as a test, data rows included.
QTEST_MAIN(TestBrowsing)
#include "test_browsing.moc"
