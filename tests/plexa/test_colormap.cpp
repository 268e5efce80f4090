/*
 * Checks the two colour helpers of Colormap with Qt Test's data-driven pattern: each _data slot
 * fills a table of rows, and the slot of the same name without the suffix runs once per row and
 * fetches its columns. The jet map is probed at its anchors, at its breakpoints, between anchors
 * and outside its range, then swept to keep every channel inside [0, 1]. The palette is checked
 * for its number of entries and for the HSV colour each distinct name gets.
 */
#include "colormap.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestColormap : public QObject {
  Q_OBJECT
private slots:
  void jet_data() {
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    // The anchors of the map, its breakpoints and the black beyond +-1.25.
    QTest::newRow("dark blue at -1") << -1.0 << 0.0 << 0.0 << 0.5;
    QTest::newRow("-0.5") << -0.5 << 0.0 << 0.5 << 1.0;
    QTest::newRow("light green at 0") << 0.0 << 0.5 << 1.0 << 0.5;
    QTest::newRow("0.5") << 0.5 << 1.0 << 0.5 << 0.0;
    QTest::newRow("dark red at 1") << 1.0 << 0.5 << 0.0 << 0.0;
    QTest::newRow("green plateau edge -0.25") << -0.25 << 0.0 << 1.0 << 1.0;
    QTest::newRow("green falls to 0 at 0.75") << 0.75 << 1.0 << 0.0 << 0.0;
    // 0.1 lies where red rises and blue falls by 2 per unit of weight from their 0.5 at 0, while
    // green stays on its plateau: 0.5 + 0.2 = 0.7 and 0.5 - 0.2 = 0.3.
    QTest::newRow("between anchors 0.1") << 0.1 << 0.7 << 1.0 << 0.3;
    QTest::newRow("black at 1.25") << 1.25 << 0.0 << 0.0 << 0.0;
    QTest::newRow("black at -1.25") << -1.25 << 0.0 << 0.0 << 0.0;
    QTest::newRow("black far out") << 7.0 << 0.0 << 0.0 << 0.0;
    // NaN lies on no interval of the map, and this row pins it to black, like the values beyond
    // the ends.
    QTest::newRow("NaN is black") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0 << 0.0;
  }
  void jet() {
    QFETCH(double, weight);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    const QColor c = Colormap::jet(weight);
    QVERIFY(c.isValid());
    // The colour must be stored as RGB, so the float getters below read the channels as stored and
    // not after a conversion.
    QCOMPARE(c.spec(), QColor::Rgb);
    // QColor keeps 16 bits per channel.
    const double tolerance = 1.0 / 65535;
    QVERIFY2(std::abs(c.redF() - red) <= tolerance, qPrintable(QString::number(c.redF())));
    QVERIFY2(std::abs(c.greenF() - green) <= tolerance, qPrintable(QString::number(c.greenF())));
    QVERIFY2(std::abs(c.blueF() - blue) <= tolerance, qPrintable(QString::number(c.blueF())));
    // Alpha is compared exactly, because every row expects a fully opaque colour.
    QCOMPARE(c.alphaF(), 1.0);
  }

  void jet_channels_stay_in_unit_range() {
    // Steps of 0.01 from -2 to 2 give about 400 samples, which cross every breakpoint and both
    // black regions beyond ±1.25. The rounding of the float steps may stop the last sample just
    // short of 2.
    for (double v = -2.0; v <= 2.0; v += 0.01) {
      const QColor c = Colormap::jet(v);
      for (double channel : {c.redF(), c.greenF(), c.blueF()})
        QVERIFY(channel >= 0.0 && channel <= 1.0);
    }
  }

  void palette_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("distinct");
    QTest::addColumn<QList<int>>("hues");
    QTest::newRow("empty") << QStringList{} << QStringList{} << QList<int>{};
    QTest::newRow("single name gets hue 0") << QStringList{"A"} << QStringList{"A"} << QList<int>{0};
    // The expected hues fit k × 222 / n rounded down for the k-th of n names: 74 and 148 for three
    // names, and for four names 55.5, 111 and 166.5 give 55, 111 and 166.
    QTest::newRow("three") << QStringList{"x", "y", "z"} << QStringList{"x", "y", "z"}
                           << QList<int>{0, 74, 148};
    QTest::newRow("four") << QStringList{"d", "c", "b", "a"} << QStringList{"d", "c", "b", "a"}
                          << QList<int>{0, 55, 111, 166};
    // Repeats collapse, first appearance decides the hue, case matters.
    QTest::newRow("repeats and case")
        << QStringList{"B", "A", "B", "a", "A"} << QStringList{"B", "A", "a"} << QList<int>{0, 74, 148};
  }
  void palette() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, distinct);
    QFETCH(QList<int>, hues);
    const QHash<QString, QColor> table = Colormap::palette(names);
    // Equal sizes rule out extra entries, such as one per repeated name, beside the distinct names
    // checked below.
    QCOMPARE(table.size(), distinct.size());
    for (int k = 0; k < distinct.size(); ++k) {
      QVERIFY(table.contains(distinct[k]));
      // Colours are checked in order of first appearance, so the k-th distinct name must get the
      // k-th hue.
      QCOMPARE(table.value(distinct[k]), QColor::fromHsv(hues[k], 127, 242, 255));
    }
  }
};

QTEST_MAIN(TestColormap)
#include "test_colormap.moc"
