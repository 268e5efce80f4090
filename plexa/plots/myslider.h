#ifndef PLEXA_MYSLIDER_H
#define PLEXA_MYSLIDER_H

// The circular plot's conditions slider: value v stands for condition name v - 1, and each name is
// painted turned 90 degrees below its tick.

#include <QSlider>
#include <QStringList>

class MySlider : public QSlider {
  Q_OBJECT
public:
  /// A horizontal slider without condition names.
  explicit MySlider(QWidget *parent = nullptr);
  ~MySlider() override;

  /// Stores the names and sets the maximum to their count (the minimum stays where it is).
  void setStrings(QStringList strings);
  QStringList strings() const { return m_strings; }

protected:
  /// The slider, then one turned name per tick; a single name is drawn at the left end. O(names).
  void paintEvent(QPaintEvent *event) override;

private:
  QStringList m_strings;
};

#endif
