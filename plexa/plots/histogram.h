#pragma once
// Bar chart of how the coefficients of a matrix spread over ten bins.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

/// A chart view that counts the coefficients of a matrix in ten bins of equal width over
/// [0, 1.1). It starts as an empty chart without series.
class Histogram : public QtCharts::QChartView {
  Q_OBJECT
public:
  explicit Histogram(QWidget *parent = nullptr);
  ~Histogram() override;

  /// Counts every coefficient into bin floor(v / 1.1 * 10) of [0, 1.1) and shows the ten inner
  /// counts as bars; negative values go to the underflow bin, values >= 1.1 and NaN to the
  /// overflow bin, neither of which is shown. The bin labels are made on the first call only.
  /// O(n^2) for an n x n matrix.
  void plot(const Eigen::MatrixXf &matrix);
  /// Takes the bars off the chart and starts a new set of ten zero bars, not yet shown. O(1).
  void clear();

  /// The current set of ten bars. O(1).
  QtCharts::QBarSet *bars() const { return barSet; }
  /// The bin labels made by the first `plot`, or null before it. O(1).
  QtCharts::QBarCategoryAxis *binAxis() const { return categoryAxis; }

signals:
  void barValue(QString);

public slots:
  void barHovered(bool status, int index, QtCharts::QBarSet *barSet);

private:
  QtCharts::QChart *chart = nullptr;
  QtCharts::QBarSet *barSet = nullptr;
  QtCharts::QBarSeries *barSeries = nullptr;
  QtCharts::QBarCategoryAxis *categoryAxis = nullptr;
};
