#pragma once
// A one-line label that shows what fits of its text and ends it with "…" (or cuts its
// middle, for paths), instead of cutting it off unseen. text() stays the whole text.

#include <QLabel>

namespace widgets {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideRight);
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight)
        : ElidedLabel(QString(), parent, mode) {}

    // The text as drawn at the label's width now.
    QString ShownText() const;
    bool Elided() const { return ShownText() != text(); }
    // Any width will do: the text is cut to it.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
};

}  // namespace widgets
