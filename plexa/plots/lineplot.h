#pragma once
// Window that draws float vectors as line series over their element index, with a legend dock
// whose rows highlight and toggle their series, a show/hide filter by series name and a context
// menu that exports the chart as PNG or the first series as comma-separated text.

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <vector>

#include "subject.h"

namespace Ui {
class LinePlot;
}

class LinePlot : public QMainWindow {
  Q_OBJECT

public:
  /// Top-level window (maximise and close buttons) with an empty chart title; no chart yet.
  explicit LinePlot(QWidget *parent = nullptr);
  /// As above with `title` as chart title and vertical axis title.
  LinePlot(QString title, QWidget *parent = nullptr);
  ~LinePlot() override;

  /// Creates the chart and its view beside the spacer column. Call once, before addData.
  void prepare();
  /// Adds one series of the points (i, values[i]) and its legend row; an empty name becomes
  /// "Series k" (k counting from 1). Type 1 is a trigger: hidden, inert legend row. O(n).
  void addData(std::vector<float> &values, QString name, Subject::Protocol::Condition::Type type);
  /// Builds the axes after the last addData: an index axis when `labels` is empty, else a
  /// category axis of the labels. With `colorByName` equal names share a palette colour and
  /// fill the conditions combo box. A plot without series gets the default axes only.
  void plotAll(QStringList labels, bool colorByName);
  /// Disables the conditions combo box and its Show and Hide buttons.
  void disableConditionsActions();

public slots:
  /// Fades every other series while the pointer is over the sender's legend row.
  void highlightLineSeries(bool state);
  /// Shows the sender's series when `state` is non-zero (checked), hides it otherwise.
  void toggleLineSeries(int state);
  /// Shows the series named by the combo box's current item ("All": every series).
  void conditionsShow();
  /// Hides the series named by the combo box's current item ("All": every series).
  void conditionsHide();
  /// Export menu at `pos`, given in the chart view's viewport coordinates.
  void showContextMenu(const QPoint &pos);
  /// Asks for a file name and writes the chart view as PNG; a failed write is reported.
  void saveImage();
  /// Asks for a file name and writes the first series' values, "," between them, no newline.
  void saveCSV();

private:
  void setConditionsVisible(bool visible);

  Ui::LinePlot *ui;
  QtCharts::QChart *chart = nullptr;
  QtCharts::QChartView *chartView = nullptr;
  QList<QtCharts::QLineSeries *> seriesList;
  QString title;
};
