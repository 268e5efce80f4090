#pragma once
// A label that reports presses and hovering (condition swatches, legend colour boxes).

#include <QLabel>

class MyLabel : public QLabel {
  Q_OBJECT
public:
  explicit MyLabel(QWidget *parent = nullptr);
  ~MyLabel() override;

  /// Turns the reporting of presses and hovering on or off; changes nothing else. O(1).
  void enableMouseEvents(bool on);

signals:
  void clicked();
  void hoverLabel(bool state);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void enterEvent(QEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  bool hovered = false;
  bool mouseEventsEnabled = true;
};
