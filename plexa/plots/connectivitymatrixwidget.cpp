/*
 * Builds coloured-square pictures of a connectivity matrix and ties presses on them to a matrix
 * table. The overview item turns the matrix once into an image of one pixel per coefficient,
 * stretches it by `cell` when painted, and maps a press back to a pixel whose swapped coordinates
 * name the table cell that `scrollTableToCell` centres. The widget instead repaints every
 * coefficient on each paint event through a temporary square item, scaled so that matrix and
 * margins fill it. Its context menu exports a PNG of what it shows.
 */
#include "connectivitymatrixwidget.h"

#include "colormap.h"
#include "savefiledialog.h"

#include <QAction>
#include <QFileDialog>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTableWidget>

#include <cmath>

QColor coefficientColor(double v) {
  if (std::isnan(v))
    return QColor(128, 128, 128);
  return Colormap::jet(v);
}

ConnectivityMatrixWidgetRect::ConnectivityMatrixWidgetRect(QGraphicsItem *parent)
    : QGraphicsRectItem(parent) {}

ConnectivityMatrixWidgetRect::~ConnectivityMatrixWidgetRect() = default;

void ConnectivityMatrixWidgetRect::setRowCol(int row, int col) {
  this->row = row;
  this->col = col;
}

void ConnectivityMatrixWidgetRect::setTable(QTableWidget *table) { this->table = table; }

void scrollTableToCell(QTableWidget *table, int row, int col) {
  if (!table)
    return;
  if (QTableWidgetItem *item = table->item(row, col))
    table->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

void ConnectivityMatrixWidgetRect::mousePressEvent(QGraphicsSceneMouseEvent *) {
  // The press is taken here and not handed on: the square is not selectable or movable.
  scrollTableToCell(table, row, col);
}

MatrixOverviewItem::MatrixOverviewItem(const Eigen::MatrixXf &matrix, int cell, QTableWidget *table,
                                       QGraphicsItem *parent)
    : QGraphicsItem(parent), picture(int(matrix.rows()), int(matrix.cols()), QImage::Format_RGB32),
      cell(cell), table(table) {
  for (int j = 0; j < picture.height(); ++j) {
    // Each RGB32 scan line is 4 bytes per pixel, so `QRgb` values go in directly. The image is
    // `rows` wide, so line j holds matrix column j.
    auto *line = reinterpret_cast<QRgb *>(picture.scanLine(j));
    for (int i = 0; i < picture.width(); ++i)
      line[i] = coefficientColor(matrix(i, j)).rgb();
  }
}

MatrixOverviewItem::~MatrixOverviewItem() = default;

QRectF MatrixOverviewItem::boundingRect() const {
  return QRectF(0, 0, qreal(cell) * picture.width(), qreal(cell) * picture.height());
}

void MatrixOverviewItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  if (picture.isNull())
    return;
  painter->save();
  // With smoothing, a picture stretched by `cell` would blend neighbouring squares at their
  // borders.
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(boundingRect(), picture);
  painter->restore();
}

QPoint MatrixOverviewItem::targetCell(const QPointF &pos) const {
  // A non-positive `cell` would make the division below meaningless or divide by zero.
  if (cell <= 0 || !boundingRect().contains(pos))
    return QPoint(-1, -1);
  const int i = int(pos.x()) / cell;
  const int j = int(pos.y()) / cell;
  // `contains` also accepts the right and bottom edges, where the division reaches the size. For
  // example, with cell 10 and width 4, x = 40 gives i = 4.
  if (i >= picture.width() || j >= picture.height())
    return QPoint(-1, -1);
  // Swapped to (row, column): with cell 10, a press at (25, 7) gives i = 2, j = 0, so row 0,
  // column 2.
  return QPoint(j, i);
}

QColor MatrixOverviewItem::squareColor(int i, int j) const {
  if (i < 0 || j < 0 || i >= picture.width() || j >= picture.height())
    return QColor();
  return QColor(picture.pixel(i, j));
}

void MatrixOverviewItem::mousePressEvent(QGraphicsSceneMouseEvent *event) {
  // As with a single square, the press is taken here and not handed on.
  const QPoint target = targetCell(event->pos());
  // Outside every square this is (-1, -1), for which the table has no item, so nothing scrolls.
  scrollTableToCell(table, target.x(), target.y());
}

ConnectivityMatrixWidget::ConnectivityMatrixWidget(QWidget *parent)
    : QWidget(parent), painterPen(QColor(Qt::white)), brush(Qt::black, Qt::SolidPattern), matrix(0, 0) {
  resize(250, 250);
}

ConnectivityMatrixWidget::~ConnectivityMatrixWidget() = default;

void ConnectivityMatrixWidget::setMatrix(const Eigen::MatrixXf &matrix) { this->matrix = matrix; }

void ConnectivityMatrixWidget::setSize(unsigned int size) { cellSize = size; }

QSize ConnectivityMatrixWidget::sizeHint() const {
  const double w = double(cellSize * unsigned(matrix.cols())) + marginX + cellSize;
  const double h = double(cellSize * unsigned(matrix.rows())) + cellSize + marginY;
  return QSize(int(w), int(h));
}

int ConnectivityMatrixWidget::heightForWidth(int w) const { return w; }

void ConnectivityMatrixWidget::mouseMoveEvent(QMouseEvent *) {}

void ConnectivityMatrixWidget::paintEvent(QPaintEvent *) {
  // Scale factors that fit the matrix plus a margin on each side into the widget. For a 10 x 10
  // matrix with the defaults the content is 2 * 5 + 100 = 110 units, so a 220-pixel-wide widget
  // gives sx = 2.
  const float sx = float(width() / (2 * marginX + double(cellSize * unsigned(matrix.cols()))));
  const float sy = float(height() / (2 * marginY + double(cellSize * unsigned(matrix.rows()))));
  QPainter painter(this);
  painter.scale(sx, sy);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setFont(font);
  painter.setBrush(brush);
  painter.setPen(painterPen);
  const QStyleOptionGraphicsItem option;
  const int cell = int(cellSize);
  for (Eigen::Index i = 0; i < matrix.rows(); ++i) {
    for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
      // Each square is a temporary item outside any scene, painted directly and then discarded, so
      // nothing of it outlives this paint.
      ConnectivityMatrixWidgetRect square(nullptr);
      square.setBrush(QBrush(coefficientColor(matrix(i, j)), Qt::SolidPattern));
      // x follows the row index i and y the column index j, as in the overview picture.
      square.setRect(int(marginX) + int(i) * cell, int(marginY) + int(j) * cell, cell, cell);
      square.paint(&painter, &option, this);
    }
  }
}

void ConnectivityMatrixWidget::showContextMenu(const QPoint &pos) {
  QMenu menu(QString(), this);
  // The actions belong to the menu on the stack and go with it; `exec` blocks until a choice is
  // made or the menu is dismissed.
  QAction *image = new QAction(tr("Export to image..."), &menu);
  QAction *csv = new QAction(tr("Export to CSV..."), &menu);
  connect(image, &QAction::triggered, this, &ConnectivityMatrixWidget::saveImage);
  connect(csv, &QAction::triggered, this, &ConnectivityMatrixWidget::saveCSV);
  menu.addAction(image);
  menu.addAction(csv);
  menu.exec(mapToGlobal(pos));
}

void ConnectivityMatrixWidget::highlightTable(QGraphicsSceneMouseEvent *) {}

void ConnectivityMatrixWidget::saveImage() {
  const QString path = askSavePath(this, tr("PNG (*.png)"), ".png");
  // An empty path, as from a cancelled dialog, writes nothing.
  if (!path.isEmpty())
    grab().save(path, "PNG");
}

void ConnectivityMatrixWidget::saveCSV() {
  // The CSV export is offered but has no content yet: the dialog is prepared and never shown.
  QFileDialog dialog(this, tr("Save as..."), QString(), QString());
  dialog.setNameFilter(tr("Comma-separated values (*.csv)"));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(".csv");
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_connectivitymatrixwidget.cpp"
