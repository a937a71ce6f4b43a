/*
 * Builds the customer's selection list and prints it as an A4 PDF. LoadSelectionList stages the
 * selection and turns each staged row into a ListRow with its album, relative path, note and
 * optional thumbnail, and adds the title, folder line, footer and sale summary. PaginateList
 * splits the rows over pages using heights in tenths of a millimetre, and adds a page of its own
 * for the summary when the summary does not fit under the last rows. PaintSelectionList sets the
 * page layout, then draws the title on the first page, column headings, rows, the summary on the
 * last page and a footer on every page. WriteSelectionListPdf paints through a QPdfWriter into a
 * QSaveFile, so the file at path changes only when both painting and committing succeed.
 */
#include "output/selection_list.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "data/errors.h"
#include "data/records.h"
#include "images/thumbnail.h"
#include "output/log.h"
#include "settings/studio_settings.h"

namespace output {
namespace {

// Page geometry in tenths of a millimetre, so the row counts come out exact.
constexpr int kPrintableHeight = 2770;  // A4 297 mm less 10 mm above and below
// Band heights in tenths of a millimetre: 18.8 mm for the title, 7.4 mm each for the headings and
// footer; painting divides them by 10 to get millimetres.
constexpr int kTitleBand = 188;
constexpr int kHeaderBand = 74;
constexpr int kFooterBand = 74;
constexpr int kPictureRow = 212;  // 80 pixels at 96 dpi
constexpr int kCompactRow = 50;   // 19 pixels
constexpr int kSummaryGap = 60;   // between the last row and the summary's title
constexpr int kSummaryTitle = 70;
constexpr int kSummaryRow = 55;  // the column headings, each album, the total

const QColor kOutline(192, 192, 192);  // silver

// Millimetres on the device, from the top left of the printable area.
class Mm {
  public:
    // Pixels per millimetre. The same factor scales both axes; at the PDF writer's 300 dpi, 1 mm
    // is about 11.81 pixels.
    explicit Mm(const QPaintDevice* device) : px_(device->logicalDpiX() / 25.4) {}
    double operator()(double mm) const { return mm * px_; }
    QRectF Rect(double left, double top, double width, double height) const {
        return QRectF(left * px_, top * px_, width * px_, height * px_);
    }

  private:
    double px_;
};

QFont ListFont(double points, bool bold = false) {
    QFont font(ListFontFamily());
    // Shaping may pick glyphs the PDF's text layer cannot map back (digits in some CJK
    // faces), and the list holds no script that needs it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Text from its top-left corner (mm) on one line.
void DrawLabel(QPainter& painter, const Mm& mm, double left, double top, const QString& text,
               double width = 60) {
    painter.drawText(mm.Rect(left, top, width, 6), Qt::AlignLeft | Qt::AlignTop, text);
}

// left and width give the cell's outline in mm; contentLeft is where its text starts, and
// contentTop is that text's offset below the row's band top.
struct Cell {
    double left;
    double width;
    double contentLeft;
    double contentTop;
};

const Cell kNumberCell{0.5, 8.7, 0.8, 0.0};
const Cell kAlbumCell{9.0, 23.3, 9.3, 0.3};
const Cell kPathCell{32.0, 73.6, 32.5, 0.3};
const Cell kPictureCell{105.3, 29.4, 106.4, 0.3};
const Cell kNoteCell{134.4, 55.3, 135.5, 0.3};

// The text box runs from contentLeft to 0.3 mm short of the cell's right edge, and from bandTop +
// contentTop down to the outline's bottom. For kPathCell that gives 32.0 + 73.6 − 32.5 − 0.3 =
// 72.8 mm of width.
void DrawCellText(QPainter& painter, const Mm& mm, const Cell& cell, double cellTop,
                  double cellHeight, double bandTop, const QString& text, int flags) {
    const QRectF outline = mm.Rect(cell.left, cellTop, cell.width, cellHeight);
    const double left = cell.contentLeft;
    const double top = bandTop + cell.contentTop;
    const QRectF box =
        mm.Rect(left, top, cell.left + cell.width - left - 0.3, cellTop + cellHeight - top);
    painter.save();
    painter.setClipRect(outline);  // the rows do not grow with their text
    painter.drawText(box, flags | Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

// The title in the largest size from 12 pt down to 8 pt that fits across the page; a
// name too long even then is shortened in the middle, so both ends stay readable.
void PaintTitleLine(QPainter& painter, const QRectF& band, const QString& title) {
    // Tries 12, 11.5, … down to 8 pt, nine sizes in all. At 8 pt it draws whatever the width;
    // elidedText leaves a title that fits unchanged.
    for (double points = 12;; points -= 0.5) {
        const QFont font = ListFont(points, true);
        const QFontMetricsF metrics(font, painter.device());
        if (metrics.horizontalAdvance(title) <= band.width() || points <= 8) {
            painter.setFont(font);
            painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(title, Qt::ElideMiddle, band.width()));
            return;
        }
    }
}

void PaintTitle(QPainter& painter, const Mm& mm, const SelectionList& list, double top) {
    // 190 mm is the A4 width of 210 mm less the 10 mm margins on both sides.
    PaintTitleLine(painter, mm.Rect(0, top + 2.1, 190, 7), list.title);
    painter.setPen(QPen(Qt::black, mm(0.3)));
    painter.drawLine(QPointF(mm(34.1), mm(top + 9.7)), QPointF(mm(165.4), mm(top + 9.7)));
    painter.setFont(ListFont(10));
    // A long folder stops short of the count beside it.
    const double room = 143.1 - 5.8 - 1.0;
    const QString folder = QFontMetricsF(painter.font(), painter.device())
                               .elidedText(list.folderLine, Qt::ElideMiddle, mm(room));
    DrawLabel(painter, mm, 5.8, top + 13.0, folder, room);
    DrawLabel(painter, mm, 143.1, top + 13.0, QStringLiteral("共"), 8);
    DrawLabel(painter, mm, 152.1, top + 12.7, QString::number(list.rows.size()), 22);
    DrawLabel(painter, mm, 174.9, top + 13.0, QStringLiteral("个"), 8);
}

void PaintColumnHeaders(QPainter& painter, const Mm& mm, double top) {
    painter.setFont(ListFont(10));
    DrawLabel(painter, mm, 0.5, top + 1.6, QStringLiteral("序号"), 12);
    DrawLabel(painter, mm, 13.5, top + 1.3, QStringLiteral("相册名称"), 40);
    DrawLabel(painter, mm, 59.0, top + 1.3, QStringLiteral("文件地址"), 40);
    DrawLabel(painter, mm, 110.9, top + 1.3, QStringLiteral("照片小样"), 40);
    DrawLabel(painter, mm, 153.5, top + 1.3, QStringLiteral("要求/备注"), 36);
}

void PaintRow(QPainter& painter, const Mm& mm, const ListRow& row, int number, bool withPictures,
              double top) {
    // The outline starts 0.26 mm above the band. With a pitch of 21.2 mm and a height of 21.4 mm,
    // neighbouring outlines overlap by 0.2 mm; compact rows, at 5.0 mm pitch and 5.3 mm high,
    // overlap by 0.3 mm.
    const double cellTop = top - 0.26;
    const double cellHeight = withPictures ? 21.4 : 5.3;
    painter.setPen(QPen(kOutline, mm(0.2)));
    painter.setBrush(Qt::NoBrush);
    for (const Cell* cell : {&kNumberCell, &kAlbumCell, &kPathCell, &kPictureCell, &kNoteCell})
        painter.drawRect(mm.Rect(cell->left, cellTop, cell->width, cellHeight));

    painter.setPen(Qt::black);
    painter.setFont(ListFont(10));
    // The number does not wrap. Album and path wrap at any character, since file names have no
    // spaces to break at, and the note wraps at words.
    DrawCellText(painter, mm, kNumberCell, cellTop, cellHeight, top, QString::number(number), 0);
    painter.setFont(ListFont(8));
    DrawCellText(painter, mm, kAlbumCell, cellTop, cellHeight, top, row.album,
                 Qt::TextWrapAnywhere);
    DrawCellText(painter, mm, kPathCell, cellTop, cellHeight, top, row.path, Qt::TextWrapAnywhere);
    DrawCellText(painter, mm, kNoteCell, cellTop, cellHeight, top, row.note, Qt::TextWordWrap);
    // A null picture leaves the cell empty. Otherwise the image is scaled into a 27.3 × 20.1 mm
    // box inside the cell.
    if (withPictures && !row.picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            mm.Rect(kPictureCell.contentLeft, top + kPictureCell.contentTop, 27.3, 20.1),
            row.picture);
    }
}

// The summary block: columns from the left, in mm.
struct SummaryColumn {
    double left;
    double width;
};
// Six adjoining columns, the first for names and five for numbers, ending at 189.5 mm.
const SummaryColumn kSummaryColumns[] = {{0.5, 59.5},   {60.0, 24.0},  {84.0, 24.0},
                                         {108.0, 24.0}, {132.0, 28.0}, {160.0, 29.5}};

// Gap, title, one headings row and summaryRows rows. For example, three albums give summaryRows =
// 4, so 60 + 70 + 5 × 55 = 405, or 40.5 mm.
int SummaryHeight(int summaryRows) {
    return summaryRows > 0 ? kSummaryGap + kSummaryTitle + (summaryRows + 1) * kSummaryRow : 0;
}

// No package means no summary at all. Otherwise there is one row per album plus the total row.
int SummaryRowsOf(const SelectionList& list) {
    return list.summary.hasPackage() ? static_cast<int>(list.summary.albums.size()) + 1 : 0;
}

void PaintSummary(QPainter& painter, const Mm& mm, const customers::SaleSummary& summary,
                  double top) {
    top += kSummaryGap / 10.0;
    painter.setPen(Qt::black);
    painter.setFont(ListFont(11, true));
    DrawLabel(painter, mm, 0.5, top + 0.8, QStringLiteral("套餐与加选汇总"), 100);
    top += kSummaryTitle / 10.0;
    // The headings go first, followed by the field lines; PaintSummary does not check how many
    // lines there are.
    std::vector<QStringList> lines{customers::SummaryHeadings()};
    for (QStringList& fields : customers::SummaryFields(summary)) lines.push_back(fields);
    const double height = kSummaryRow / 10.0;
    for (size_t line = 0; line < lines.size(); ++line) {
        // The headings and the last line are bold.
        const bool emphasised = line == 0 || line + 1 == lines.size();
        for (int column = 0; column < 6; ++column) {
            const SummaryColumn& c = kSummaryColumns[column];
            const QRectF cell = mm.Rect(c.left, top, c.width, height);
            painter.setPen(QPen(kOutline, mm(0.2)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            painter.setFont(ListFont(9, emphasised));
            // Names on the left, numbers on the right, as a reader adds them up.
            const int align = column == 0 || line == 0 ? Qt::AlignLeft : Qt::AlignRight;
            painter.save();
            painter.setClipRect(cell);
            // value() returns an empty string for a column a line has no field for, so short lines
            // leave their cells blank.
            painter.drawText(cell.adjusted(mm(1.0), 0, -mm(1.0), 0), align | Qt::AlignVCenter,
                             lines[line].value(column));
            painter.restore();
        }
        top += height;
    }
}

void PaintFooter(QPainter& painter, const Mm& mm, const QString& footer, int page) {
    // The footer is at (2770 − 74) / 10 = 269.6 mm on every page, however many rows the page
    // holds.
    const double top = (kPrintableHeight - kFooterBand) / 10.0;
    painter.setPen(Qt::black);
    painter.setFont(ListFont(10));
    DrawLabel(painter, mm, 2.1, top + 2.1, footer, 150);
    DrawLabel(painter, mm, 157.2, top + 1.9, QStringLiteral("第"), 8);
    DrawLabel(painter, mm, 166.2, top + 1.9, QString::number(page), 12);
    DrawLabel(painter, mm, 178.9, top + 1.9, QStringLiteral("页"), 8);
}

}  // namespace

QString ListFontFamily() {
    // The static is chosen once, on the first call, by taking the first installed family in the
    // order listed.
    static const QString family = [] {
        // Noto Sans CJK shares glyphs between radicals and common characters (户, 女, 片),
        // and a PDF made with it gives the radicals back when its text is searched or
        // copied; WenQuanYi's glyphs map back to the characters drawn.
        const QStringList families = QFontDatabase::families();
        for (const char* wanted :
             {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans SC"})
            if (families.contains(QLatin1String(wanted))) return QString::fromLatin1(wanted);
        // None of the wanted families is installed, so the system's general font is used.
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString ListTitle(const QString& customerName) {
    return QStringLiteral("客户 ") + customerName + QStringLiteral(" 选片单");
}

SelectionList LoadSelectionList(const OutputCustomer& customer, bool withPictures,
                                const StagingProgress& progress) {
    // Paths are relative, and pictures are only drawn and read when withPictures is set.
    std::vector<StagedRow> stagedRows = StageAndReadSelection(
        customer, PathForm::Relative, withPictures ? StagedPictures::Draw : StagedPictures::None,
        withPictures, progress);
    SelectionList list;
    list.withPictures = withPictures;
    list.title = ListTitle(CustomerName(customer.customerId));
    list.folderLine = QStringLiteral("文件夹路径:") + customer.photoPath;
    list.footer = settings::ReadStudioSettings().printInfo;
    // The summary comes from the same staged rows that are listed.
    list.summary = SaleOfRows(customer, stagedRows);
    for (StagedRow& staged : stagedRows) {
        ListRow row;
        row.album = staged.album;
        row.path = staged.path;
        row.note = staged.note;
        if (withPictures && !staged.photo.isEmpty()) {
            try {
                // An empty photo skips the thumbnail; ShowThumbnail is given an empty second
                // argument.
                row.picture = images::ShowThumbnail(staged.photo, QString());
            } catch (const data::VerimondError& error) {
                // A picture that cannot be read leaves its cell empty; the row still prints.
                qCWarning(lcOutput).noquote()
                    << "picture of" << staged.path << "left out of the list:" << error.text();
            }
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Worked example for 100 compact rows: the first page holds (2770 − 188 − 74 − 74) / 50 = 48 rows
// and later pages (2770 − 74 − 74) / 50 = 52. That gives pages {0,48} and {48,52}. With pictures
// the same sums give 11 and 12 rows.
std::vector<ListPage> PaginateList(int rows, bool withPictures, int summaryRows) {
    const int row = withPictures ? kPictureRow : kCompactRow;
    const int first = (kPrintableHeight - kTitleBand - kHeaderBand - kFooterBand) / row;
    const int later = (kPrintableHeight - kHeaderBand - kFooterBand) / row;
    std::vector<ListPage> pages;
    int next = 0;
    // The do-while always yields at least one page, so zero rows give {0,0} and the title still
    // prints.
    do {
        const int room = pages.empty() ? first : later;
        const int count = std::min(room, rows - next);
        pages.push_back({next, count});
        next += count;
    } while (next < rows);
    // The title band counts only when the last page is also the first. Continuing the example: 74
    // + 52 × 50 = 2674.
    const int used =
        (pages.size() == 1 ? kTitleBand : 0) + kHeaderBand + pages.back().rowCount * row;
    // A four-row summary (405) would end at 3079, past 2696, so the summary gets an empty page
    // {100,0} whose firstRow equals rows.
    if (summaryRows > 0 && used + SummaryHeight(summaryRows) > kPrintableHeight - kFooterBand)
        pages.push_back({rows, 0});
    return pages;
}

bool PaintSelectionList(QPagedPaintDevice* device, const SelectionList& list, int* pagesPainted) {
    // The 10 mm margins make Mm's origin the top left of the printable area, matching
    // kPrintableHeight.
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    QPainter painter;
    // A painter that cannot begin means nothing is painted and *pagesPainted is left untouched.
    if (!painter.begin(device)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Mm mm(device);
    const int summaryRows = SummaryRowsOf(list);
    const std::vector<ListPage> pages =
        PaginateList(static_cast<int>(list.rows.size()), list.withPictures, summaryRows);
    const double rowHeight = (list.withPictures ? kPictureRow : kCompactRow) / 10.0;
    for (size_t p = 0; p < pages.size(); ++p) {
        // A page that cannot be started ends painting; *pagesPainted then holds the pages finished
        // so far.
        if (p > 0 && !device->newPage()) return false;
        double top = 0;
        painter.setPen(Qt::black);
        if (p == 0) {
            PaintTitle(painter, mm, list, top);
            top += kTitleBand / 10.0;
        }
        painter.setPen(Qt::black);
        // A page holding the summary alone has no rows to head.
        if (pages[p].rowCount > 0 || p == 0) {
            PaintColumnHeaders(painter, mm, top);
            top += kHeaderBand / 10.0;
        }
        for (int i = 0; i < pages[p].rowCount; ++i) {
            const int index = pages[p].firstRow + i;
            PaintRow(painter, mm, list.rows[static_cast<size_t>(index)], index + 1,
                     list.withPictures, top);
            top += rowHeight;
        }
        // The summary starts right under the last row, or at the top of its own page.
        if (summaryRows > 0 && p + 1 == pages.size()) PaintSummary(painter, mm, list.summary, top);
        PaintFooter(painter, mm, list.footer, static_cast<int>(p) + 1);
        if (pagesPainted) *pagesPainted = static_cast<int>(p) + 1;
    }
    return painter.end();
}

bool WriteSelectionListPdf(const SelectionList& list, const QString& path, QString* reason,
                           int* pages) {
    // QSaveFile writes to a temporary file and replaces path only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = QStringLiteral("无法创建文件");
        return false;
    }
    bool painted = false;
    {
        QPdfWriter writer(&file);
        // At 300 dpi, Mm converts at 300 / 25.4 pixels per millimetre.
        writer.setResolution(300);
        writer.setTitle(list.title);
        writer.setCreator(QStringLiteral("Verimond"));
        painted = PaintSelectionList(&writer, list, pages);
    }
    if (!painted) {
        // Cancelling discards the partial output; any earlier file at path stays as it was.
        file.cancelWriting();
        *reason = QStringLiteral("无法生成PDF");
        return false;
    }
    if (!file.commit()) {
        *reason = QStringLiteral("无法写入文件");
        return false;
    }
    return true;
}

}  // namespace output
