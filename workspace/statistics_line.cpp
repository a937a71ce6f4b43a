/*
 * Splits the text into lines only at whitespace, draws those lines itself centred in the label,
 * and shrinks the font until they fit the label's height. WrapAtBlanks does the splitting for
 * painting, ShownLines and heightForWidth alike, so what is measured is what is drawn. FitText
 * runs again on every resize and on ShowLine, trying pixel sizes downward from the application
 * font's.
 */
#include "workspace/statistics_line.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace workspace {
namespace {

// FitText stops shrinking at this size even if the lines still overflow.
constexpr int kSmallestPixelSize = 10;

// What fits of text at width, at least one character (a pair of surrogates is one).
int FittingLength(const QString& text, const QFontMetrics& metrics, int width) {
    // With "abcd" where only "ab" fits, the result is 2; a first character wider than width is
    // still taken, so callers always move forward.
    int length = 0;
    while (length < text.size()) {
        int next = length + 1;
        if (text.at(length).isHighSurrogate() && next < text.size()) ++next;
        if (length > 0 && metrics.horizontalAdvance(text.left(next)) > width) break;
        length = next;
    }
    return length;
}

}  // namespace

QStringList WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    int at = 0;
    while (at < text.size()) {
        // The next item and the blanks before it.
        int start = at;
        while (start < text.size() && text.at(start).isSpace()) ++start;
        // Only blanks are left: they are dropped, so empty or all-blank text gives no lines.
        if (start == text.size()) break;
        int end = start;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        const QString blanks = text.mid(at, start - at);
        QString item = text.mid(start, end - start);
        at = end;
        // With room for "A:1  B:2" but not for "A:1  B:2 C:3", C:3 starts a new line and the blank
        // before it is lost.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + blanks + item) <= width) {
            line += blanks + item;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        // An item wider than a line is broken where it has to be.
        while (metrics.horizontalAdvance(item) > width && item.size() > 1) {
            const int length = FittingLength(item, metrics, width);
            lines << item.left(length);
            item = item.mid(length);
        }
        line = item;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

StatisticsLine::StatisticsLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitText();
}

void StatisticsLine::ShowLine(const QString& text) {
    setText(text);
    setToolTip(text);
    FitText();
}

QStringList StatisticsLine::ShownLines() const {
    return WrapAtBlanks(text(), fontMetrics(), contentsRect().width());
}

int StatisticsLine::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const QStringList lines =
        WrapAtBlanks(text(), fontMetrics(), width - margins.left() - margins.right());
    // Empty text still counts as one line, so the label never asks for a height of its margins
    // alone.
    return static_cast<int>(std::max<qsizetype>(1, lines.size())) * fontMetrics().lineSpacing() +
           margins.top() + margins.bottom();
}

void StatisticsLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    FitText();
}

void StatisticsLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QStringList lines = ShownLines();
    const int spacing = fontMetrics().lineSpacing();
    // When the lines outgrow the room, top starts above it and the lines spill evenly over both
    // edges.
    int top = room.top() + (room.height() - static_cast<int>(lines.size()) * spacing) / 2;
    for (const QString& line : lines) {
        style()->drawItemText(&painter, QRect(room.left(), top, room.width(), spacing),
                              Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), line,
                              foregroundRole());
        top += spacing;
    }
}

void StatisticsLine::FitText() {
    const int room = contentsRect().height();
    // Before its first layout the label has no size to fit to.
    if (room <= 0 || contentsRect().width() <= 0) return;
    QFont font = QApplication::font(this);
    // Down from the program's own size until the wrapped lines fit the height.
    const int base = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (int size = base; size > 0; --size) {
        font.setPixelSize(size);
        setFont(font);
        if (size <= kSmallestPixelSize || heightForWidth(width()) <= room) break;
    }
}

}  // namespace workspace
