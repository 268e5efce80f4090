#include "histogram.h"

#include <QtTest>

#include <limits>

using namespace QtCharts;

namespace {

// Coefficients with a known bin each (bins are 0.11 wide): three in bin 0, one in bin 4, two in
// bin 9, and four that no bar shows (below 0, at or above 1.1, NaN).
Eigen::MatrixXf spread_values() {
  Eigen::MatrixXf m(2, 5);
  m << 0.0f, 0.05f, 0.109f, 0.5f, 1.0f, //
      1.09f, -0.3f, 1.1f, 1.5f, std::numeric_limits<float>::quiet_NaN();
  return m;
}

QList<qreal> barValues(const QBarSet *set) {
  QList<qreal> values;
  for (int k = 0; k < set->count(); ++k)
    values << set->at(k);
  return values;
}

QChart *chartOf(Histogram &h) { return static_cast<QChartView &>(h).chart(); }

} // namespace

class TestHistogram : public QObject {
  Q_OBJECT
private slots:
  void startsAsEmptyChart() {
    Histogram h(nullptr);
    QVERIFY(chartOf(h)->series().isEmpty());
    QVERIFY(!chartOf(h)->legend()->isVisible());
    QCOMPARE(barValues(h.bars()), QList<qreal>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QVERIFY(h.binAxis() == nullptr);
  }

  void countsEachCoefficientInItsBin() {
    Histogram h(nullptr);
    h.plot(spread_values());
    QCOMPARE(barValues(h.bars()), QList<qreal>({3, 0, 0, 0, 1, 0, 0, 0, 0, 2}));
    QCOMPARE(chartOf(h)->series().size(), 1);
    auto *series = qobject_cast<QBarSeries *>(chartOf(h)->series().first());
    QVERIFY(series);
    QCOMPARE(series->barSets(), QList<QBarSet *>({h.bars()}));
  }

  void labelsBinsOnceWithOneDecimal() {
    Histogram h(nullptr);
    h.plot(spread_values());
    QBarCategoryAxis *axis = h.binAxis();
    QVERIFY(axis);
    const QStringList expected = {"[0.0, 0.1)", "[0.1, 0.2)", "[0.2, 0.3)", "[0.3, 0.4)", "[0.4, 0.6)",
                                  "[0.6, 0.7)", "[0.7, 0.8)", "[0.8, 0.9)", "[0.9, 1.0)", "[1.0, 1.1)"};
    QCOMPARE(axis->categories(), expected);
    QCOMPARE(axis->labelsAngle(), 90);
    QVERIFY(!chartOf(h)->axes().contains(axis));

    // A second plot replaces the counts but keeps the first axis, and the chart keeps one series.
    Eigen::MatrixXf ones = Eigen::MatrixXf::Constant(3, 3, 0.2f);
    h.plot(ones);
    QCOMPARE(h.binAxis(), axis);
    QCOMPARE(axis->categories(), expected);
    QCOMPARE(barValues(h.bars()), QList<qreal>({0, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(chartOf(h)->series().size(), 1);
  }

  void clearStartsFreshBarsOffTheChart() {
    Histogram h(nullptr);
    h.plot(spread_values());
    h.clear();
    auto *series = qobject_cast<QBarSeries *>(chartOf(h)->series().first());
    QVERIFY(series->barSets().isEmpty());
    QCOMPARE(barValues(h.bars()), QList<qreal>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Clearing before any plot, then plotting, shows the new set.
    Histogram fresh(nullptr);
    fresh.clear();
    fresh.plot(spread_values());
    QCOMPARE(barValues(fresh.bars()), QList<qreal>({3, 0, 0, 0, 1, 0, 0, 0, 0, 2}));
  }

  void emptyMatrixCountsNothing() {
    Histogram h(nullptr);
    h.plot(Eigen::MatrixXf(0, 0));
    QCOMPARE(barValues(h.bars()), QList<qreal>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
};

QTEST_MAIN(TestHistogram)
#include "test_histogram.moc"
