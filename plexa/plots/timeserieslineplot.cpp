/*
 * Builds a chart in three calls that must come in order: prepare makes the chart and its view,
 * each addData adds a series, and plotAll lays out the axes. Only the series from the last addData
 * is attached to the category axis.
 */
#include "timeserieslineplot.h"

#include <QDebug>
#include <QtCharts/QBarCategoryAxis>

#include "titledchart.h"
#include "ui_TimeseriesLineplot.h"

using namespace QtCharts;

TimeseriesLinePlot::TimeseriesLinePlot(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TimeseriesLineplot) {
  ui->setupUi(this);
}

// Delegates so that setupUi runs first; the title is only stored here and is read later by prepare
// and plotAll.
TimeseriesLinePlot::TimeseriesLinePlot(QString title, QWidget *parent) : TimeseriesLinePlot(parent) {
  this->title = title;
}

TimeseriesLinePlot::~TimeseriesLinePlot() { delete ui; }

void TimeseriesLinePlot::prepare() {
  chartView = makeTitledChartView(title, ui->horizontalLayout);
  chart = chartView->chart();
}

void TimeseriesLinePlot::addData(std::vector<float> &values, QString name) {
  series = new QLineSeries();
  for (std::size_t i = 0; i < values.size(); ++i)
    series->append(double(i), double(values[i]));
  series->setName(name);
  series->setPointsVisible(true);
  chart->addSeries(series);
}

void TimeseriesLinePlot::plotAll(QStringList labels) {
  chart->createDefaultAxes();
  chart->legend()->hide();
  qDebug() << labels;

  // Null when addData never ran; then only the default axes remain.
  if (series) {
    auto *axis = new QBarCategoryAxis();
    axis->append(labels);
    axis->setTitleText("Conditions");
    axis->setLabelsAngle(90);
    // Replaces the value axis that createDefaultAxes built; removeAxis hands ownership back, hence
    // the delete.
    for (QAbstractAxis *old : chart->axes(Qt::Horizontal)) {
      chart->removeAxis(old);
      delete old;
    }
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
  }

  const auto vertical = chart->axes(Qt::Vertical);
  if (!vertical.isEmpty())
    vertical.first()->setTitleText(title);
  chartView->update();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_timeserieslineplot.cpp"
