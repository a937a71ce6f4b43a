#include "workspace/compare_view.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QtConcurrent>

#include "data/errors.h"
#include "images/image_decoder.h"
#include "widgets/elided_label.h"
#include "widgets/theme.h"
#include "workspace/compare_set.h"
#include "workspace/log.h"
#include "workspace/stand_in_picture.h"

namespace workspace {
namespace {

// This file is handed to DrawPictureFitted to be drawn when a pane's own file cannot be.
const QString kPlaceholder = QStringLiteral("photo/nophoto.jpg");

// Sets the Window role, which only shows on widgets with autoFillBackground on.
void Paint(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// Sets the WindowText role, the text colour of a label.
void Colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The key covers everything that changes the drawn pixels, for example "a.jpg|400x300@2|100|0".
// The ratio only counts while widescreen is on, so changing it with widescreen off forces no
// redraw.
QString KeyOf(const ComparePane& pane, const images::DrawOptions& options) {
    return pane.file + QLatin1Char('|') + QString::number(options.size.width()) + QLatin1Char('x') +
           QString::number(options.size.height()) + QLatin1Char('@') +
           QString::number(options.devicePixelRatio) + QLatin1Char('|') +
           QString::number(options.widescreen ? options.widescreenRatio : 100) + QLatin1Char('|') +
           QString::number(static_cast<int>(options.orientation));
}

}  // namespace

CompareView::CompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("compareview"));
    setAutoFillBackground(true);
    // The view background until PutInto replaces it with the host's colour.
    Paint(this, widgets::colours::kViewBackground);
    // Two threads at most: the rest of the machine keeps the window and the previews going.
    pool_.setMaxThreadCount(2);
    // On a touch screen a tap on a pane makes it the candidate, as a click does; its pick and
    // close buttons stay buttons.
    touch_ = new widgets::TouchGestures(this);
    // Touches over a button are left to the button, so a tap on pick or close never selects the
    // pane as well.
    touch_->LeaveTouchesAt(
        [this](QPoint at) { return qobject_cast<QAbstractButton*>(childAt(at)) != nullptr; });
    connect(touch_, &widgets::TouchGestures::tapped, this, [this](QPoint at) {
        // The tap point is in view coordinates, the same space as the frame geometry PaneRect
        // returns.
        for (int i = 0; i < paneCount(); ++i)
            if (PaneRect(i).contains(at)) emit paneClicked(i);
    });
    hide();
}

CompareView::~CompareView() {
    // Queued tasks see a cleared flag and return at once; waitForDone lets running ones end before
    // the pool they run on is destroyed.
    for (auto& pane : panes_) StopDrawing(*pane);
    pool_.waitForDone();
}

void CompareView::PutInto(QWidget* host) {
    // Returning early here keeps the event filter from being installed twice on one host.
    if (host_ == host) return;
    if (host_) host_->removeEventFilter(this);
    host_ = host;
    setParent(host);
    host->installEventFilter(this);
    // The margin comes from the host; SetDrawing keeps this value when it copies a new look.
    look_.margin = host->palette().color(QPalette::Window);
    Paint(this, look_.margin);
    setGeometry(host->rect());
    Layout();
}

void CompareView::SetDrawing(const images::DrawOptions& look,
                             std::shared_ptr<const images::PreviewStore> previews) {
    // The caller's look carries no margin for this view, so the host's colour is kept. Quarter
    // turns are forced to 0 for every pane.
    const QColor margin = look_.margin;
    look_ = look;
    look_.margin = margin;
    look_.quarterTurns = 0;
    previews_ = std::move(previews);
}

CompareView::Pane& CompareView::PaneAt(int index) {
    // Grows panes_ up to index + 1. The list never shrinks; ShowPanes and Clear hide the panes
    // that are not in use.
    while (static_cast<int>(panes_.size()) <= index) {
        auto pane = std::make_unique<Pane>();
        // Object names count from 1: the first pane is "comparepane1".
        const QString number = QString::number(panes_.size() + 1);
        pane->frame = new QFrame(this);
        pane->frame->setObjectName(QStringLiteral("comparepane") + number);
        pane->frame->setAutoFillBackground(true);
        // The header stays dark on every pane, so its text reads well; the candidate's
        // frame around it is in the accent colour.
        pane->header = new QWidget(pane->frame);
        pane->header->setObjectName(QStringLiteral("compareheader") + number);
        pane->header->setAutoFillBackground(true);
        Paint(pane->header, widgets::colours::kPanel);
        // A long file name loses its middle, a long album list its end: "…" says so.
        pane->caption = new widgets::ElidedLabel(pane->frame, Qt::ElideMiddle);
        pane->caption->setObjectName(QStringLiteral("comparecaption") + number);
        pane->albums = new widgets::ElidedLabel(pane->frame);
        pane->albums->setObjectName(QStringLiteral("comparealbums") + number);
        pane->picture = new QLabel(pane->frame);
        pane->picture->setObjectName(QStringLiteral("comparepicture") + number);
        pane->picture->setAutoFillBackground(true);
        pane->pick = new widgets::PictureButton(widgets::Glyph::Pick,
                                                QStringLiteral("把样片选入相册"), pane->frame, 30);
        pane->pick->setCaption(QStringLiteral("选入相册"));
        pane->pick->setFixedHeight(30);
        pane->close = new widgets::PictureButton(widgets::Glyph::Close,
                                                 QStringLiteral("关闭此对比窗格"), pane->frame, 30);
        // The index the pane is about to take, captured by value, so the button signals name their
        // pane.
        const int index = static_cast<int>(panes_.size());
        connect(pane->pick, &QToolButton::clicked, this,
                [this, index] { emit pickClicked(index); });
        connect(pane->close, &QToolButton::clicked, this,
                [this, index] { emit closeClicked(index); });
        // The buttons are not filtered, so a click on them does not also select the pane.
        for (QWidget* part :
             {static_cast<QWidget*>(pane->frame), static_cast<QWidget*>(pane->header),
              static_cast<QWidget*>(pane->caption), static_cast<QWidget*>(pane->albums),
              static_cast<QWidget*>(pane->picture)})
            part->installEventFilter(this);
        panes_.push_back(std::move(pane));
    }
    return *panes_[index];
}

void CompareView::ShowPanes(const std::vector<ComparePane>& panes, int candidate) {
    Q_ASSERT(candidate >= 0 && candidate < static_cast<int>(panes.size()));
    for (int i = 0; i < static_cast<int>(panes.size()); ++i) {
        // The header is read again only for a new pane or a changed file. This loop compares
        // against the old shown_, which is why shown_ is replaced after it.
        Pane& pane = PaneAt(i);
        pane.caption->setText(QString::number(panes[i].displayNumber) + QStringLiteral("  ") +
                              panes[i].fileName);
        pane.caption->setToolTip(panes[i].file);
        pane.albums->setText(panes[i].albums);
        pane.albums->setToolTip(panes[i].albums);
        // The header alone: where the picture will lie in its pane.
        if (i >= paneCount() || shown_[i].file != panes[i].file)
            pane.original = images::ReadImageSize(panes[i].file, look_.orientation);
    }
    // Panes past the new count stop drawing and lose their key, so showing them again starts a
    // fresh drawing.
    for (int i = static_cast<int>(panes.size()); i < static_cast<int>(panes_.size()); ++i) {
        StopDrawing(*panes_[i]);
        panes_[i]->drawnKey.clear();
        panes_[i]->frame->hide();
    }
    shown_ = panes;
    candidate_ = candidate;
    // Layout redraws only the panes whose key changed, so unchanged pictures stay as they are.
    Layout();
}

// Unlike ShowPanes, this also blanks the pictures. The view itself stays visible.
void CompareView::Clear() {
    for (auto& pane : panes_) {
        StopDrawing(*pane);
        pane->drawnKey.clear();
        pane->picture->clear();
        pane->frame->hide();
    }
    shown_.clear();
    candidate_ = -1;
}

QRect CompareView::PaneRect(int index) const {
    Q_ASSERT(index >= 0 && index < paneCount());
    return panes_[index]->frame->geometry();
}

QLabel* CompareView::PictureOf(int index) const {
    Q_ASSERT(index >= 0 && index < paneCount());
    return panes_[index]->picture;
}

QRect CompareView::PhotoRect(int index) const {
    Q_ASSERT(index >= 0 && index < paneCount());
    return PictureRectInPane(panes_[index]->picture->size(), panes_[index]->original,
                             look_.widescreen, look_.widescreenRatio);
}

bool CompareView::allDrawn() const {
    for (int i = 0; i < paneCount(); ++i)
        if (!panes_[i]->drawn) return false;
    // With no panes, nothing counts as drawn.
    return paneCount() > 0;
}

void CompareView::Layout() {
    if (host_) setGeometry(host_->rect());
    // Nothing is shown, so the panes stay hidden and unplaced.
    if (shown_.empty()) return;
    const std::vector<QRect> rects =
        ComparePaneRects(size(), paneCount(), kCaptionHeight, kBorder, kGap);
    // Every pane is placed before any is drawn, because Draw reads the size of the picture label.
    for (int i = 0; i < paneCount(); ++i) PlacePane(i, rects[i]);
    for (int i = 0; i < paneCount(); ++i) Draw(i);
}

void CompareView::PlacePane(int index, const QRect& rect) {
    Pane& pane = *panes_[index];
    const bool candidate = index == candidate_;
    Paint(pane.frame, candidate ? widgets::colours::kAccent : widgets::colours::kPanel);
    pane.frame->setToolTip(candidate ? QStringLiteral("左右方向键更换此样片") : QString());
    pane.frame->setGeometry(rect);
    const int w = rect.width(), h = rect.height();
    // With kCaptionHeight 46 and kBorder 3, the header is 43 high and spans the frame less its
    // borders.
    pane.header->setGeometry(kBorder, kBorder, std::max(1, w - 2 * kBorder),
                             kCaptionHeight - kBorder);
    const QColor text = candidate ? widgets::colours::kAccent : widgets::colours::kText;
    Colour(pane.caption, text);
    Colour(pane.albums, text);
    // (46 - 30) / 2 = 8: the 30-pixel buttons are centred in the caption band.
    const int buttonsTop = (kCaptionHeight - 30) / 2;
    pane.close->move(w - kBorder - 32, buttonsTop);
    pane.pick->move(pane.close->x() - 4 - pane.pick->width(), buttonsTop);
    // The text ends 8 pixels before the pick button; it starts at kBorder + 6, which is subtracted
    // too. The result is at least 1.
    const int textWidth = std::max(1, pane.pick->x() - 8 - kBorder - 6);
    // (46 - 3 - 2) / 2 = 20 pixels each for the caption line and the albums line.
    const int line = (kCaptionHeight - kBorder - 2) / 2;
    pane.caption->setGeometry(kBorder + 6, kBorder + 1, textWidth, line);
    pane.albums->setGeometry(kBorder + 6, kBorder + 1 + line, textWidth, line);
    // The picture fills the frame below the caption, inside the borders: w - 6 by h - 49.
    pane.picture->setGeometry(kBorder, kCaptionHeight, std::max(1, w - 2 * kBorder),
                              std::max(1, h - kCaptionHeight - kBorder));
    Paint(pane.picture, look_.margin);
    pane.frame->show();
}

void CompareView::StopDrawing(Pane& pane) {
    // The cleared flag stops the task and the bumped request makes its result stale; doing both
    // covers a task that has already returned.
    if (pane.wanted) pane.wanted->store(false);
    pane.wanted.reset();
    ++pane.request;
}

void CompareView::Draw(int index) {
    Pane& pane = *panes_[index];
    const ComparePane& shown = shown_[index];
    images::DrawOptions options = look_;
    options.size = pane.picture->size();
    options.devicePixelRatio = pane.picture->devicePixelRatio();
    const QString key = KeyOf(shown, options);
    // Same file, size, pixel ratio and look: the picture on its way or already shown stays.
    if (key == pane.drawnKey) return;
    StopDrawing(pane);
    pane.drawnKey = key;
    pane.drawn = false;

    QImage standIn;
    try {
        // A thumbnail that fails is only logged. The label is then cleared until the real drawing
        // arrives.
        standIn = StandInPicture(shown.thumbnail, pane.original, options);
    } catch (const data::VerimondError& error) {
        qCDebug(lcWorkspace).noquote()
            << "stored thumbnail of" << shown.file << "not shown:" << error.text();
    }
    pane.picture->setScaledContents(false);
    if (standIn.isNull())
        pane.picture->clear();
    else
        pane.picture->setPixmap(QPixmap::fromImage(standIn));

    // Each drawing gets a fresh flag. StopDrawing clears only the flag the pane still holds.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    pane.wanted = wanted;
    const quint64 request = pane.request;
    const QString file = shown.file;
    // The watcher belongs to the view and deletes itself once it has delivered the result.
    auto* watcher = new QFutureWatcher<images::DrawnPicture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, index, request] {
        watcher->deleteLater();
        DrawingDone(index, request, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        &pool_, [file, options, previews = previews_, wanted]() -> images::DrawnPicture {
            images::DrawnPicture drawn;
            // A drawing stopped while it was still queued returns at once. While running, the
            // callback lets DrawPictureFitted check the same flag.
            if (!wanted->load()) {
                drawn.abandoned = true;
                return drawn;
            }
            images::DrawOptions withPreviews = options;
            withPreviews.previews = previews.get();
            try {
                drawn = images::DrawPictureFitted(file, kPlaceholder, withPreviews,
                                                  [wanted] { return wanted->load(); });
            } catch (const data::VerimondError& error) {
                drawn.error = error.text();
            }
            return drawn;
        }));
}

void CompareView::DrawingDone(int index, quint64 request, const images::DrawnPicture& drawn) {
    // The result is dropped when the pane is gone, a newer drawing has started, or the task gave
    // up.
    if (index >= paneCount() || panes_[index]->request != request || drawn.abandoned) return;
    Pane& pane = *panes_[index];
    pane.wanted.reset();
    if (!drawn.error.isEmpty())
        qCWarning(lcWorkspace).noquote()
            << "compare picture not drawn as asked:" << drawn.error << shown_[index].file;
    if (!drawn.canvas.isNull()) {
        // The placeholder of a file that cannot be drawn is stretched over the pane.
        pane.picture->setScaledContents(drawn.plain);
        pane.picture->setPixmap(QPixmap::fromImage(drawn.canvas));
    }
    pane.drawn = true;
    if (allDrawn()) emit picturesDrawn();
}

bool CompareView::eventFilter(QObject* watched, QEvent* event) {
    // Host resizes relay the panes out; the event still goes on to the host.
    if (watched == host_ && event->type() == QEvent::Resize) {
        Layout();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < paneCount(); ++i) {
            const Pane& pane = *panes_[i];
            if (watched == pane.frame || watched == pane.header || watched == pane.caption ||
                watched == pane.albums || watched == pane.picture) {
                emit paneClicked(i);
                // The release is consumed once its pane has been selected.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace workspace
