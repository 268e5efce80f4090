/*
 * Checks TimeseriesLinePlot. After prepare, addData and plotAll, the chart has a bold title and
 * one line series per addData, with points at x 0, 1, 2, and so on. The x axis is a category axis
 * of the condition names, titled "Conditions", with labels turned 90 degrees. The y axis is titled
 * with the plot's name and the legend is hidden. The category axis is built only once a series
 * exists and is attached to the last series added.
 */
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include "timeserieslineplot.h"

using namespace QtCharts;

class TestTimeseriesLinePlot : public QObject {
  Q_OBJECT

private slots:
  void series_is_drawn_over_the_condition_names() {
    TimeseriesLinePlot plot("Global Efficiency", nullptr);
    // The window offers maximising but not minimising.
    QVERIFY(plot.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(plot.windowFlags() & Qt::WindowMinimizeButtonHint));
    plot.prepare();
    std::vector<float> values{0.5f, 0.75f, 0.25f};
    plot.addData(values, "");
    plot.plotAll({"rest", "task", "cue"});

    QChart *chart = plot.findChild<QChartView *>()->chart();
    QCOMPARE(chart->title(), QString("<b>Global Efficiency</b>"));
    QCOMPARE(chart->series().size(), 1);
    auto *series = qobject_cast<QLineSeries *>(chart->series().first());
    QCOMPARE(series->name(), QString()); // an empty name stays empty
    // Each value is plotted against its position in the vector.
    QCOMPARE(series->pointsVector(), (QVector<QPointF>{{0, 0.5}, {1, 0.75}, {2, 0.25}}));

    QCOMPARE(chart->axes(Qt::Horizontal).size(), 1);
    auto *x = qobject_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).first());
    QVERIFY(x);
    QCOMPARE(x->categories(), (QStringList{"rest", "task", "cue"}));
    QCOMPARE(x->titleText(), QString("Conditions"));
    QCOMPARE(x->labelsAngle(), 90);
    QVERIFY(series->attachedAxes().contains(x));
    QCOMPARE(chart->axes(Qt::Vertical).value(0)->titleText(), QString("Global Efficiency"));
    QVERIFY(!chart->legend()->isVisible());
  }

  // plotAll with no data builds no category axis.
  void plot_before_any_series_builds_no_category_axis() {
    TimeseriesLinePlot plot("t", nullptr);
    plot.prepare();
    plot.plotAll({"a", "b"});
    QChart *chart = plot.findChild<QChartView *>()->chart();
    for (QAbstractAxis *axis : chart->axes())
      QVERIFY(!qobject_cast<QBarCategoryAxis *>(axis));
  }

  // With two series, the category axis is attached to the second one.
  void later_series_is_the_one_attached() {
    TimeseriesLinePlot plot("t", nullptr);
    plot.prepare();
    std::vector<float> first{1, 2}, second{3, 4};
    plot.addData(first, "first");
    plot.addData(second, "second");
    plot.plotAll({"a", "b"});
    QChart *chart = plot.findChild<QChartView *>()->chart();
    auto *x = chart->axes(Qt::Horizontal).value(0);
    QCOMPARE(chart->series().size(), 2);
    QVERIFY(qobject_cast<QLineSeries *>(chart->series()[1])->attachedAxes().contains(x));
  }
};

QTEST_MAIN(TestTimeseriesLinePlot)
#include "test_timeserieslineplot.moc"
