#pragma once
// A slider with a lower and an upper handle that cannot cross; the span between them is
// highlighted. The circular plot's display range is chosen with it.

#include <QSlider>

class QStyleOptionSlider;

class QxtSpanSlider : public QSlider {
  Q_OBJECT
public:
  explicit QxtSpanSlider(QWidget *parent = nullptr);
  explicit QxtSpanSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
  ~QxtSpanSlider() override;

  int lowerValue() const;
  int upperValue() const;

  /// Moves both handles: each value is clamped to the range, and reversed values are ordered.
  /// Emits spanChanged once when either handle moved. O(1).
  void setSpan(int lower, int upper);
  /// Moves one handle, clamped to the range and to the other handle. O(1).
  void setLowerValue(int lower);
  void setUpperValue(int upper);

signals:
  /// The handles' values after every change, also each step of a drag.
  void spanChanged(int lower, int upper);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  enum class Handle { None, Lower, Upper };

  void initStyleOption(QStyleOptionSlider *option, int position) const;
  QRect handleRect(int position) const;
  int valueAt(const QPoint &point) const;
  int pick(const QPoint &point) const;
  void keepInRange();

  int lower = 0;
  int upper = 0;
  Handle pressed = Handle::None;
  Handle lastPressed = Handle::Lower;
  int grabOffset = 0;
};
