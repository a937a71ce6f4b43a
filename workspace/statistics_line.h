#pragma once
// The statistics line of the top row (Label1). It wraps within its width, between the
// line's items only (an album's "精修相册:32/30" or "加选金额:30.00元" never breaks inside);
// when a customer's albums make it longer than its lines can hold, the text gets smaller
// rather than cut off.

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

namespace workspace {

// The lines text wraps into at width: breaks fall on blanks, the blanks at a break go, and
// an item wider than a whole line is broken where it has to be.
QStringList WrapAtBlanks(const QString& text, const QFontMetrics& metrics, int width);

class StatisticsLine : public QLabel {
    Q_OBJECT
  public:
    StatisticsLine(const QString& text, QWidget* parent);
    // The composed line, also as the tooltip, fitted into the label.
    void ShowLine(const QString& text);
    // The prompt shown while no customer is chosen.
    void ShowPrompt(const QString& text) { setText(text); }
    // The lines as drawn now.
    QStringList ShownLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void FitText();
};

}  // namespace workspace
