// Conditions slider: names set the range, and painting copes with any number of names.

#include <QtTest>

#include "myslider.h"

class TestMySlider : public QObject {
  Q_OBJECT
private slots:
  void namesSetRangeAndPaint_data();
  void namesSetRangeAndPaint();
};

void TestMySlider::namesSetRangeAndPaint_data() {
  QTest::addColumn<QStringList>("names");
  QTest::newRow("three") << QStringList{"rest", "task", "recovery"};
  QTest::newRow("one") << QStringList{"only"}; // zero ticks: no division by their count
}

void TestMySlider::namesSetRangeAndPaint() {
  QFETCH(QStringList, names);
  MySlider slider(nullptr);
  QCOMPARE(slider.orientation(), Qt::Horizontal);
  slider.setMinimum(1);
  slider.setTickInterval(1);
  slider.resize(300, 150);
  slider.setStrings(names);
  QCOMPARE(slider.minimum(), 1);
  QCOMPARE(slider.maximum(), names.size());
  const QImage image = slider.grab().toImage();
  QCOMPARE(image.size(), QSize(300, 150));
  // The names are painted in black over the light slider.
  bool dark = false;
  for (int y = 0; y < image.height() && !dark; ++y)
    for (int x = 0; x < image.width() && !dark; ++x)
      dark = qGray(image.pixel(x, y)) < 40;
  QVERIFY(dark);
}

QTEST_MAIN(TestMySlider)
#include "test_myslider.moc"
