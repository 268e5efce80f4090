#pragma once
// Coloured-square pictures of a connectivity matrix: the overview square that scrolls the matrix
// table to its cell, and a plain widget that paints a whole matrix.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPen>
#include <QWidget>

class QTableWidget;
class QGraphicsSceneMouseEvent;

/// Colour of one coefficient in the matrix pictures: `Colormap::jet(v)`, except that NaN gets a
/// mid grey, which no number maps to (jet gives black for NaN as for |v| >= 1.25). O(1).
QColor coefficientColor(double v);

/// One square of a matrix picture, as the matrix widget paints it. A press on it scrolls the table
/// it knows so that the table's cell (row, col) is centred; squares without a table, or whose cell
/// the table lacks, do nothing.
class ConnectivityMatrixWidgetRect : public QGraphicsRectItem {
public:
  explicit ConnectivityMatrixWidgetRect(QGraphicsItem *parent = nullptr);
  ~ConnectivityMatrixWidgetRect() override;

  /// Sets the table cell that a press scrolls to. O(1).
  void setRowCol(int row, int col);
  /// Sets the table that a press scrolls (not owned; may be null). O(1).
  void setTable(QTableWidget *table);

  /// The table row that a press scrolls to. O(1).
  int targetRow() const { return row; }
  /// The table column that a press scrolls to. O(1).
  int targetColumn() const { return col; }
  /// The table that a press scrolls, or null. O(1).
  QTableWidget *targetTable() const { return table; }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
  int row = 0;
  int col = 0;
  QTableWidget *table = nullptr;
};

/// Scrolls `table` so that its cell (row, col) is centred; a null table or a cell without an item
/// leaves it as it is. O(1).
void scrollTableToCell(QTableWidget *table, int row, int col);

/// The overview picture of a whole matrix: one square of `cell` scene units per coefficient,
/// coefficient (i, j) at x = cell * i, y = cell * j, in `coefficientColor`. A press on the square
/// of coefficient (i, j) scrolls the table it knows to row j, column i, as a press on a
/// `ConnectivityMatrixWidgetRect` would. The squares are held as one picture of one pixel per
/// coefficient: 4 bytes each, where a graphics item per square costs about 500 and its painting
/// and window activation visit every one.
class MatrixOverviewItem : public QGraphicsItem {
public:
  /// Builds the picture of `matrix`; `table` (not owned, may be null) is the one a press scrolls.
  /// O(n^2).
  MatrixOverviewItem(const Eigen::MatrixXf &matrix, int cell, QTableWidget *table,
                     QGraphicsItem *parent = nullptr);
  ~MatrixOverviewItem() override;

  /// The rectangle of all squares: (0, 0, cell * rows, cell * columns). O(1).
  QRectF boundingRect() const override;
  /// Paints every square, without smoothing, so each stays one flat colour. O(n^2) pixels.
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

  /// The table cell that a press at `pos` (item coordinates) scrolls to, as (row, column) in x and
  /// y, or (-1, -1) outside every square. O(1).
  QPoint targetCell(const QPointF &pos) const;
  /// The colour of the square of coefficient (i, j); invalid outside the matrix. O(1).
  QColor squareColor(int i, int j) const;

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
  QImage picture; ///< pixel (i, j) is coefficient (i, j)
  int cell;
  QTableWidget *table;
};

/// A widget that paints a matrix as coloured squares, coefficient (i, j) at x from i and y from j,
/// scaled to fill the widget, with a context menu that exports the picture.
class ConnectivityMatrixWidget : public QWidget {
  Q_OBJECT
public:
  explicit ConnectivityMatrixWidget(QWidget *parent = nullptr);
  ~ConnectivityMatrixWidget() override;

  /// Copies the matrix to paint; does not repaint. O(n^2).
  void setMatrix(const Eigen::MatrixXf &matrix);
  /// Sets the edge of one square in widget units; does not repaint. O(1).
  void setSize(unsigned int size);

  /// (cellSize * columns + marginX + cellSize) x (cellSize * rows + cellSize + marginY), so
  /// (10n + 15) square for an n x n matrix with the defaults. O(1).
  QSize sizeHint() const override;
  /// The widget is square: returns w. O(1).
  int heightForWidth(int w) const override;

signals:
  void pickValue(QString);
  void clearValue();

private slots:
  void showContextMenu(const QPoint &pos);
  void highlightTable(QGraphicsSceneMouseEvent *event);
  void saveImage();
  void saveCSV();

protected:
  void mouseMoveEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  double marginX = 5.0;
  double marginY = 5.0;
  QPen painterPen;
  QBrush brush;
  Eigen::MatrixXf matrix;
  unsigned int cellSize = 10;
  QFont font;
};
