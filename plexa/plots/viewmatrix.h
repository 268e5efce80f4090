#pragma once
// The window that browses one connectivity matrix of a study at a time: a colour table with a
// status line, an overview picture whose squares scroll the table, a colour bar for the whole
// study, and the study's condition list.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class Ui_ViewMatrix;
class ConnectivityObject;

/// One cell of the matrix on show.
struct ViewMatrixItemData {
  double value = 0.0; ///< the coefficient, widened from float
  QString text;       ///< the coefficient with 6 significant digits ("nan" for NaN)
  QColor color;       ///< `coefficientColor(value)`
};

/// The matrix view of a study. Its parent is the per-study dialog, through which it reads the
/// study's matrices and condition types every time it needs them.
class ViewMatrix : public QDialog {
  Q_OBJECT
public:
  /// Builds the window with an empty table; `parent` is the per-study dialog.
  explicit ViewMatrix(QWidget *parent = nullptr);
  ~ViewMatrix() override;

  /// Stores a copy of the condition names. O(c).
  void setConditions(const QStringList &conditions);
  /// Stores a copy of the numbers shown beside the conditions. O(c).
  void setTimings(const QList<int> &timings);
  /// Fills the condition list: "No protocol loaded." without conditions, else one row per
  /// condition (swatch, name, number). Only ordinary conditions that have a matrix react to
  /// clicks; a condition without a known type or without a matrix is shown but inert. O(c).
  void prepareConditions();
  /// Shows matrix 0 of the study and takes the smallest and largest finite coefficient over all
  /// its matrices. Without a study, or a study without matrices, nothing changes; matrices
  /// without a finite coefficient do not count for the bounds. O(total coefficients).
  void useFirstMatrix();
  /// Stores a copy of the node labels. O(n).
  void setLabels(const QStringList &labels);
  /// Sizes the table to the matrix on show, labels both headers and makes one record per cell.
  /// O(n^2).
  void fillTable();
  /// Paints every table cell in its record's colour. O(n^2).
  void colorizeMatrix();
  /// Builds a new overview picture of the matrix on show (10 scene units per coefficient in a
  /// 1160-unit scene shown at 245 pixels, coefficient (i, j) at x = 10i, y = 10j); the previous
  /// picture is deleted. O(n^2).
  void fillOverview();
  /// Builds the colour bar: ten swatches from the study's largest coefficient down in steps of a
  /// tenth of the range, the two ends labelled with whole numbers. Call once. O(1).
  void prepareColorbar();
  /// Empties the table cells (sizes and header labels stay) and drops every record. O(n^2).
  void clearTable();
  /// Empties the overview picture. O(n^2).
  void clearOverview();
  /// Kept for the hidden histogram box; does nothing.
  void fillHistogram();

public slots:
  /// Shows the matrix of the condition whose label sent the click (property "row"); the colour
  /// bar, labels and condition list stay. A row without a matrix leaves table and overview empty.
  void browseMatrix();
  /// Shows colour and value of the cell at row x, column y in the status line; a cell that does
  /// not exist leaves the status line as it is.
  void pickValue(int x, int y);
  /// Empties the status line.
  void clearPickValue();

private:
  ConnectivityObject *connectivityObject() const;

  Ui_ViewMatrix *ui = nullptr;
  QVector<QVector<ViewMatrixItemData>> cells;
  Eigen::MatrixXf matrix;
  double globalMin = 0.0;
  double globalMax = 0.0;
  QStringList labels;
  QStringList conditions;
  QList<int> timings;
};
