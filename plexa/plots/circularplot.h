#ifndef PLEXA_CIRCULARPLOT_H
#define PLEXA_CIRCULARPLOT_H

// The window "Connectivity Plot" around the circular plot widget. It keeps no study data: every
// use reads the study through its parent, the per-study dialog.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif
#include <QMainWindow>
#include <QMutex>
#include <QPoint>
#include <QVariant>

#include "study.h"

class CircularPlotWidget;
class ConnectivityObject;
class Ui_CircularPlotWindow;

class CircularPlot : public QMainWindow {
  Q_OBJECT
public:
  /// Builds the form with the plot widget above the conditions slider, which is filled from the
  /// study's protocol or hidden without one. `parent` should be the per-study dialog.
  explicit CircularPlot(QWidget *parent = nullptr);
  ~CircularPlot() override;

  /// Hands the study's node names to the widget.
  void setLabels();
  /// Draws the study's first matrix; a study without matrices draws nothing.
  void plotFirst();
  /// The plot widget, whose setters the dialog's options call.
  CircularPlotWidget *circularWidget() const { return m_widget; }

  void plotMatrix(const Eigen::MatrixXf &m);
  void plotMatrix(const Eigen::MatrixXf &m, Protocol::Condition::Type type, QVariant data);
  /// Fills the conditions slider with the condition names, or hides it and its spacers.
  void setupConditions();

signals:
  void closingWindow();

public slots:
  /// Plots the matrix of the condition the slider points at, with its name, type and tree.
  void valueChanged();
  /// Shows only edges whose weight lies strictly inside (l / 1000, u / 1000).
  void displayRangeChanged(int l, int u);
  void showContextMenu(const QPoint &pos);
  /// Asks for a file and writes the plot widget alone to it as PNG.
  void saveImage();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  ConnectivityObject *connectivityObject() const;

  QMutex m_mutex;
  Ui_CircularPlotWindow *ui;
  CircularPlotWidget *m_widget;
};

#endif
