#pragma once
// A label whose text is painted turned by 90 degrees, running down from its top-left corner.

#include <QLabel>

class VerticalLabel : public QLabel {
  Q_OBJECT
public:
  explicit VerticalLabel(QWidget *parent = nullptr);
  explicit VerticalLabel(const QString &text, QWidget *parent = nullptr);
  ~VerticalLabel() override;

  /// QLabel's hints with width and height exchanged.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
};
