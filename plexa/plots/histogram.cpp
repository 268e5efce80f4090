#include "histogram.h"

#include <boost/histogram.hpp>

#include <QGraphicsLayout>

#include <vector>

namespace {

constexpr int kBins = 10;
constexpr double kLower = 0.0;
constexpr double kUpper = 1.1;

QtCharts::QBarSet *zeroBars(QObject *parent) {
  auto *set = new QtCharts::QBarSet(QString(), parent);
  for (int k = 0; k < kBins; ++k)
    set->append(0.0);
  return set;
}

} // namespace

Histogram::Histogram(QWidget *parent) : QtCharts::QChartView(parent) {
  setRenderHint(QPainter::Antialiasing, true);
  setAutoFillBackground(true);

  chart = new QtCharts::QChart(nullptr, Qt::WindowFlags());
  chart->legend()->hide();
  chart->createDefaultAxes();
  chart->setBackgroundRoundness(0);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setFont(QFont("Arial", 6));
  chart->createDefaultAxes();

  // The set and the series are parented to the view until the chart takes them, so that neither
  // is lost when nothing is ever plotted.
  barSet = zeroBars(this);
  barSeries = new QtCharts::QBarSeries(this);
  // The view made a chart of its own when it was built; taking ours, it lets that one go without
  // deleting it.
  QtCharts::QChart *made = QtCharts::QChartView::chart();
  setChart(chart);
  delete made;
}

Histogram::~Histogram() = default;

void Histogram::plot(const Eigen::MatrixXf &matrix) {
  std::vector<float> values(matrix.data(), matrix.data() + matrix.size());

  auto hist = boost::histogram::make_histogram(boost::histogram::axis::regular<>(kBins, kLower, kUpper, "x"));
  for (float v : values)
    hist(double(v));

  for (int k = 0; k < kBins; ++k)
    barSet->replace(k, static_cast<double>(hist.at(k)));

  // A second plot reuses the set and the series already on the chart.
  if (!barSeries->barSets().contains(barSet))
    barSeries->append(barSet);
  if (!chart->series().contains(barSeries))
    chart->addSeries(barSeries);

  if (!categoryAxis) {
    QStringList labels;
    for (int k = 0; k < kBins; ++k) {
      const double lo = (1.0 - k / 10.0) * kLower + (k / 10.0) * (kLower + kUpper);
      const double hi = (1.0 - (k + 1) / 10.0) * kLower + ((k + 1) / 10.0) * (kLower + kUpper);
      labels << QString::asprintf("[%0.1f, %0.1f)", double(float(lo)), double(float(hi)));
    }
    categoryAxis = new QtCharts::QBarCategoryAxis(this);
    categoryAxis->append(labels);
    categoryAxis->setLabelsAngle(90);
  }
}

void Histogram::clear() {
  // remove() deletes the set when the series holds it; a set never shown is deleted here.
  if (!barSeries->remove(barSet))
    delete barSet;
  barSet = zeroBars(this);
}

void Histogram::barHovered(bool status, int, QtCharts::QBarSet *) {
  if (status)
    (void)qobject_cast<QtCharts::QBarSeries *>(sender());
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_histogram.cpp"
