#include "viewmatrix.h"

#include "colormap.h"
#include "connectivitymatrixwidget.h"
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "mylabel.h"
#include "ui_ViewMatrix.h"
#include "viewmatrixtable.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QHash>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double kOverviewScene = 1160.0;
constexpr double kOverviewPixels = 245.0;
constexpr int kOverviewCell = 10;
constexpr int kColorbarSwatches = 10;

QString rgbStyle(const char *property, const QColor &color) {
  return QString("%1: rgb(%2, %3, %4);").arg(property).arg(color.red()).arg(color.green()).arg(color.blue());
}

// Bit for bit, so that 0 and -0 (which print differently) stay apart and a NaN matches itself.
bool sameCoefficient(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Cells of one colour share one brush; a brush of its own per cell would cost 128 bytes each.
class BrushCache {
public:
  const QBrush &operator()(const QColor &color) {
    auto brush = brushes.find(color.rgb());
    if (brush == brushes.end())
      brush = brushes.insert(color.rgb(), QBrush(color, Qt::SolidPattern));
    return *brush;
  }

private:
  QHash<QRgb, QBrush> brushes;
};

// One record per cell of `m`, indexed [row][column]. The mirror cell of a symmetric matrix gets a
// copy of the record of its twin, whose text it shares instead of formatting and storing it a
// second time. The cells are visited in square tiles, so that a cell and its mirror both lie in
// memory that was touched a moment ago. O(n^2).
QVector<QVector<ViewMatrixItemData>> cellRecords(const Eigen::MatrixXf &m) {
  constexpr int kTile = 64;
  const int rows = int(m.rows());
  const int cols = int(m.cols());
  QVector<QVector<ViewMatrixItemData>> cells(rows);
  for (QVector<ViewMatrixItemData> &row : cells)
    row.resize(cols);
  for (int ti = 0; ti < rows; ti += kTile) {
    for (int tj = 0; tj < cols; tj += kTile) {
      for (int i = ti; i < std::min(rows, ti + kTile); ++i) {
        ViewMatrixItemData *row = cells[i].data();
        for (int j = tj; j < std::min(cols, tj + kTile); ++j) {
          // The twin (j, i) lies in an earlier tile, or earlier in this one.
          if (j < i && i < cols && sameCoefficient(m(i, j), m(j, i))) {
            row[j] = cells[j][i];
            continue;
          }
          const double v = double(m(i, j));
          row[j].value = v;
          row[j].text = QString::number(v, 'g', 6);
          row[j].color = coefficientColor(v);
        }
      }
    }
  }
  return cells;
}

} // namespace

ViewMatrix::ViewMatrix(QWidget *parent) : QDialog(parent), ui(new Ui_ViewMatrix), matrix(0, 0) {
  ui->setupUi(this);
  ui->tableMatrix->setMouseTracking(true);
  ui->groupBox_Histogram->hide();
  ui->groupBox_Visualization->hide();
  connect(ui->tableMatrix, &QTableWidget::cellEntered, this, &ViewMatrix::pickValue);
  connect(ui->tableMatrix, &ViewMatrixTable::mouseLeave, this, &ViewMatrix::clearPickValue);
  ui->tableMatrix->setHorizontalHeader(new VerticalHeaderView(Qt::Horizontal));
  clearTable();
  updateGeometry();
}

ViewMatrix::~ViewMatrix() { delete ui; }

ConnectivityObject *ViewMatrix::connectivityObject() const {
  auto *dialog = qobject_cast<ConnectivityObjectUI *>(parent());
  if (!dialog)
    return nullptr;
  return qobject_cast<ConnectivityObject *>(dialog->parentConnectivityObject());
}

void ViewMatrix::setConditions(const QStringList &conditions) { this->conditions = conditions; }

void ViewMatrix::setTimings(const QList<int> &timings) { this->timings = timings; }

void ViewMatrix::setLabels(const QStringList &labels) { this->labels = labels; }

void ViewMatrix::prepareConditions() {
  QGridLayout *grid = ui->gridLayout_Conditions;
  if (conditions.isEmpty()) {
    grid->addWidget(new QLabel(tr("No protocol loaded.")), 0, 0);
    return;
  }

  const QHash<QString, QColor> colors = Colormap::palette(conditions);
  QList<int> types;
  int matrixCount = 0;
  if (ConnectivityObject *object = connectivityObject()) {
    for (const auto &type : object->types().values())
      types << int(type);
    matrixCount = int(object->connectivityMatrix().size());
  }

  for (int i = 0; i < conditions.size(); ++i) {
    const QString &name = conditions[i];
    const QColor color = colors.value(name);

    auto *swatch = new MyLabel(this);
    swatch->setProperty("row", i);
    swatch->setStyleSheet(rgbStyle("background-color", color));
    swatch->setMaximumWidth(40);

    auto *label = new MyLabel(this);
    label->setProperty("row", i);

    // Every non-zero type is a trigger, not only 1. A condition whose type is unknown, or that has
    // no matrix to show, is listed but cannot be clicked.
    const bool known = i < types.size();
    const bool trigger = known && types[i] != 0;
    const bool browsable = known && !trigger && i < matrixCount;
    if (trigger) {
      label->setText(QString("Trigger: %1").arg(name));
    } else {
      label->setText(name);
    }
    if (!browsable) {
      swatch->enableMouseEvents(false);
      label->enableMouseEvents(false);
    }

    auto *number = new QLabel(this);
    if (i < timings.size())
      number->setText(QString::number(timings[i], 10));
    number->setToolTip(tr("in TR"));
    number->setMaximumWidth(40);

    grid->addWidget(swatch, i, 0, Qt::AlignVCenter);
    grid->addWidget(label, i, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(number, i, 2, Qt::AlignRight | Qt::AlignVCenter);

    if (browsable) {
      connect(swatch, &MyLabel::clicked, this, &ViewMatrix::browseMatrix);
      connect(label, &MyLabel::clicked, this, &ViewMatrix::browseMatrix);
    }
  }
}

void ViewMatrix::useFirstMatrix() {
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;
  const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
  if (matrices.empty())
    return;
  matrix = matrices.front();

  // NaN and infinities would make the bar's range meaningless, so only finite coefficients count;
  // an empty matrix has no smallest or largest coefficient at all.
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  bool any = false;
  for (const Eigen::MatrixXf &m : matrices) {
    for (Eigen::Index k = 0; k < m.size(); ++k) {
      const float v = m.data()[k];
      if (!std::isfinite(v))
        continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      any = true;
    }
  }
  if (any) {
    globalMin = double(lo);
    globalMax = double(hi);
  }
}

void ViewMatrix::fillTable() {
  QTableWidget *table = ui->tableMatrix;
  const int rows = int(matrix.rows());
  const int cols = int(matrix.cols());
  table->setRowCount(rows);
  table->setColumnCount(cols);
  table->setHorizontalHeaderLabels(labels);
  table->setVerticalHeaderLabels(labels);

  cells = cellRecords(matrix);
  BrushCache brush;
  {
    // Each new item would report itself to the view; one repaint after the loop does instead.
    const QSignalBlocker quiet(table->model());
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j) {
        // An item without display data shows no text, like an empty one, and stores one role
        // less: at atlas sizes that is a quarter of the table's memory. Coloured before it joins
        // the table, the item reports nothing, and `colorizeMatrix` finds it done already.
        auto *item = new QTableWidgetItem();
        item->setData(Qt::BackgroundRole, brush(cells[i][j].color));
        table->setItem(i, j, item);
      }
    }
  }
  table->viewport()->update();

  table->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
    // The style's minimum section size follows the font's widest glyph and would widen the cells.
    header->setMinimumSectionSize(15);
    header->setDefaultSectionSize(15);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own section padding leaves less than the 15 pixels a 10-pixel line needs and cuts
    // underscores and descenders; along the text two pixels keep overhanging glyphs clear of the
    // section's ends.
    header->setStyleSheet("QHeaderView { font-family: arial; font-size: 10px;} "
                          "QHeaderView::section { padding: 0px 2px; }");
    header->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

void ViewMatrix::colorizeMatrix() {
  QTableWidget *table = ui->tableMatrix;
  const int rows = std::min(table->rowCount(), int(cells.size()));
  BrushCache brush;
  {
    const QSignalBlocker quiet(table->model());
    for (int i = 0; i < rows; ++i) {
      const int cols = std::min(table->columnCount(), int(cells[i].size()));
      for (int j = 0; j < cols; ++j) {
        QTableWidgetItem *item = table->item(i, j);
        if (!item)
          continue;
        item->setData(Qt::BackgroundRole, brush(cells[i][j].color));
      }
    }
  }
  table->viewport()->update();
}

void ViewMatrix::fillOverview() {
  QGraphicsView *view = ui->graphicsView;
  const QRectF sceneRect(0, 0, kOverviewScene, kOverviewScene);
  view->setSceneRect(sceneRect);
  // The view owns its picture: the previous one is deleted once the new one is on show.
  auto *scene = new QGraphicsScene(sceneRect, view);
  scene->addItem(new MatrixOverviewItem(matrix, kOverviewCell, ui->tableMatrix));
  QGraphicsScene *previous = view->scene();
  view->setScene(scene);
  delete previous;
  view->show();
  const double scale = kOverviewPixels / kOverviewScene;
  view->setTransform(QTransform::fromScale(scale, scale));
}

void ViewMatrix::prepareColorbar() {
  ui->groupbox_Legend->setStyleSheet("border: 0px;");
  const double step = (globalMax - globalMin) / kColorbarSwatches;
  QHBoxLayout *bar = ui->horizontalLayout_4;
  bar->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
  for (int i = 0; i < kColorbarSwatches; ++i) {
    const double v = globalMax - i * step;
    auto *text = new QLabel(this);
    auto *swatch = new QLabel(this);
    swatch->setMinimumSize(15, 15);
    swatch->setMaximumSize(15, 15);
    swatch->setStyleSheet(rgbStyle("background", Colormap::jet(v)));
    if (i == 0 || i == kColorbarSwatches - 1) {
      text->setText(QString::number(std::round(v), 'g', 6));
      text->setStyleSheet("font-size: 8px;");
    }
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(swatch);
    column->addWidget(text);
    bar->addLayout(column);
  }
  bar->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
}

void ViewMatrix::clearTable() {
  ui->tableMatrix->clearContents();
  cells.clear();
}

void ViewMatrix::clearOverview() {
  if (QGraphicsScene *scene = ui->graphicsView->scene())
    scene->clear();
  ui->graphicsView->viewport()->update();
}

void ViewMatrix::fillHistogram() {}

void ViewMatrix::browseMatrix() {
  const int row = sender() ? sender()->property("row").toInt() : -1;
  clearTable();
  clearOverview();
  ConnectivityObject *object = connectivityObject();
  if (!object)
    return;
  const std::vector<Eigen::MatrixXf> matrices = object->connectivityMatrix();
  if (row < 0 || row >= int(matrices.size()))
    return;
  matrix = matrices[size_t(row)];
  fillTable();
  colorizeMatrix();
  fillOverview();
}

void ViewMatrix::pickValue(int x, int y) {
  if (x < 0 || x >= cells.size() || y < 0 || y >= cells[x].size())
    return;
  const ViewMatrixItemData &record = cells[x][y];
  ui->lbl_Color->setStyleSheet(rgbStyle("background", record.color));
  ui->lbl_Value->setText(record.text);
}

void ViewMatrix::clearPickValue() {
  ui->lbl_Color->setStyleSheet(QString());
  ui->lbl_Value->setText(QString());
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_viewmatrix.cpp"
