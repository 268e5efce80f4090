#pragma once
// Window that draws one float vector over a category axis of condition names.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <vector>

namespace Ui {
class TimeseriesLineplot;
}

class TimeseriesLinePlot : public QMainWindow {
  Q_OBJECT

public:
  /// Top-level window (maximise and close buttons) with an empty chart title; no chart yet.
  explicit TimeseriesLinePlot(QWidget *parent = nullptr);
  /// As above with `title` as chart title and vertical axis title.
  TimeseriesLinePlot(QString title, QWidget *parent = nullptr);
  ~TimeseriesLinePlot() override;

  /// Creates the chart and its view beside the legend column. Call once, before addData.
  void prepare();
  /// Adds a series of the points (i, values[i]) named `name` as given (empty stays empty);
  /// it becomes the series that plotAll attaches. O(n).
  void addData(std::vector<float> &values, QString name);
  /// Puts the last added series over a category axis of `labels` titled "Conditions"; point i
  /// sits on category i. Before any addData only the axes are built.
  void plotAll(QStringList labels);

private:
  Ui::TimeseriesLineplot *ui;
  QtCharts::QChart *chart = nullptr;
  QtCharts::QChartView *chartView = nullptr;
  QtCharts::QLineSeries *series = nullptr;
  QString title;
};
