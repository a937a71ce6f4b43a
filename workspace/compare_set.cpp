/*
 * Keeps the samples being compared and which of them is the candidate, and works out where the
 * panes and their photos lie. The candidate index stays within the list while it holds samples and
 * is -1 once it is empty; Add, ReplaceCandidate, Close and Remove each keep this rule.
 * ComparePaneRects tries every grid the count allows and keeps the one whose picture areas hold
 * the largest square.
 */
#include "workspace/compare_set.h"

#include <algorithm>

#include "images/fitting.h"

namespace workspace {

qint64 CompareSet::candidateSample() const {
    if (candidate_ < 0 || candidate_ >= count()) return -1;
    return samples_[candidate_];
}

int CompareSet::IndexOf(qint64 sample) const {
    const auto it = std::find(samples_.begin(), samples_.end(), sample);
    return it == samples_.end() ? -1 : static_cast<int>(it - samples_.begin());
}

void CompareSet::Add(qint64 sample) {
    const int index = IndexOf(sample);
    if (index >= 0) {
        // A sample already in a pane never gets a second one; it only becomes the candidate.
        candidate_ = index;
    } else if (count() < kMaxComparePanes) {
        samples_.push_back(sample);
        candidate_ = count() - 1;
    } else {
        // The set is full (four panes), so the candidate's pane is overwritten and the count stays
        // at four.
        samples_[candidate_] = sample;
    }
}

void CompareSet::SetCandidate(int index) {
    Q_ASSERT(index >= 0 && index < count());
    if (index >= 0 && index < count()) candidate_ = index;
}

void CompareSet::ReplaceCandidate(qint64 sample) {
    if (samples_.empty()) {
        Add(sample);
        return;
    }
    // A sample is never in two panes: one shown already becomes the candidate instead.
    if (const int shown = IndexOf(sample); shown >= 0) {
        candidate_ = shown;
        return;
    }
    samples_[candidate_] = sample;
}

void CompareSet::Close(int index) {
    Q_ASSERT(index >= 0 && index < count());
    if (index < 0 || index >= count()) return;
    samples_.erase(samples_.begin() + index);
    // Example: A B C D with candidate 2 (C). Closing 0 moves the candidate to 1, still C. Closing
    // 2 keeps index 2, now D, the pane that slid into its place. Closing the last pane 3 while it
    // is the candidate leaves 3 >= count, so the candidate becomes 2.
    if (samples_.empty())
        candidate_ = -1;
    else if (candidate_ > index || candidate_ >= count())
        candidate_ = std::max(0, candidate_ - 1);
}

void CompareSet::Remove(qint64 sample) {
    // Erasing shifts the indices, so the search starts again after every close.
    for (int index = IndexOf(sample); index >= 0; index = IndexOf(sample)) Close(index);
}

void CompareSet::Clear() {
    samples_.clear();
    candidate_ = -1;
}

namespace {

struct Grid {
    int columns;
    int rows;
};

// Each list is in tie-break order, because ComparePaneRects only replaces its best grid on a
// strictly larger side.
std::vector<Grid> GridsFor(int count) {
    if (count <= 1) return {{1, 1}};
    if (count == 2) return {{2, 1}, {1, 2}};
    if (count == 3) return {{3, 1}, {2, 2}, {1, 3}};
    return {{2, 2}, {4, 1}, {1, 4}};
}

// Example: area 1000x600, 3 panes, 2x2 grid, gap 6: each pane is (1000-6)/2 = 497 by (600-6)/2 =
// 297. The third pane is alone in row 1, so its row is 497 wide and starts at (1000-497)/2 = 251,
// centred.
std::vector<QRect> PanesOf(QSize area, int count, Grid grid, int gap) {
    const int width = std::max(1, (area.width() - gap * (grid.columns - 1)) / grid.columns);
    const int height = std::max(1, (area.height() - gap * (grid.rows - 1)) / grid.rows);
    std::vector<QRect> panes;
    for (int i = 0; i < count; ++i) {
        const int row = i / grid.columns;
        const int inRow = std::min(grid.columns, count - row * grid.columns);
        const int column = i % grid.columns;
        const int rowWidth = inRow * width + (inRow - 1) * gap;
        const int left = (area.width() - rowWidth) / 2;
        panes.emplace_back(left + column * (width + gap), row * (height + gap), width, height);
    }
    return panes;
}

}  // namespace

std::vector<QRect> ComparePaneRects(QSize area, int count, int captionHeight, int border, int gap) {
    if (count <= 0) return {};
    std::vector<QRect> best;
    int bestSide = -1;
    for (const Grid grid : GridsFor(count)) {
        std::vector<QRect> panes = PanesOf(area, count, grid, gap);
        // All panes share one size, so the first pane stands for every one. The side is the
        // smaller of its picture area's width and height.
        const int side = std::min(panes.front().width() - 2 * border,
                                  panes.front().height() - captionHeight - 2 * border);
        if (side > bestSide) {
            bestSide = side;
            best = std::move(panes);
        }
    }
    return best;
}

QRect PictureRectInPane(QSize pictureArea, QSize original, bool widescreen, int widescreenRatio) {
    if (original.isEmpty() || pictureArea.isEmpty()) return {};
    images::Placement placed = images::FitPicture(pictureArea.width(), pictureArea.height(),
                                                  original.width(), original.height());
    // The widescreen correction narrows the rectangle after fitting, so the fit itself ignores it.
    if (widescreen) placed = images::ApplyWidescreen(placed, widescreenRatio);
    return QRect(placed.x, placed.y, placed.w, placed.h);
}

}  // namespace workspace
