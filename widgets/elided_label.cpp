/*
 * Draws a label's text cut to its current width with the chosen elide mode, while text() keeps the
 * whole string.
 */
#include "widgets/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace widgets {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QLabel(text, parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::ShownText() const {
    // Negative content widths count as 0, which elides everything.
    return fontMetrics().elidedText(text(), mode_, std::max(0, contentsRect().width()));
}

// Width 1 lets layouts squeeze the label freely.
QSize ElidedLabel::minimumSizeHint() const { return QSize(1, QLabel::minimumSizeHint().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

}  // namespace widgets
