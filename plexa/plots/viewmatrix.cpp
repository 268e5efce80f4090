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
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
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

  cells = QVector<QVector<ViewMatrixItemData>>(rows, QVector<ViewMatrixItemData>(cols));
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const double v = double(matrix(i, j));
      auto *item = new QTableWidgetItem();
      item->setData(Qt::DisplayRole, QString());
      ViewMatrixItemData &record = cells[i][j];
      record.value = v;
      record.text = QString::number(v, 'g', 6);
      record.color = coefficientColor(v);
      table->setItem(i, j, item);
    }
  }

  table->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
    // The style's minimum section size follows the font's widest glyph and would widen the cells.
    header->setMinimumSectionSize(15);
    header->setDefaultSectionSize(15);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStyleSheet("QHeaderView { font-family: arial; font-size: 10px;}");
    header->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
}

void ViewMatrix::colorizeMatrix() {
  QTableWidget *table = ui->tableMatrix;
  const int rows = std::min(table->rowCount(), int(cells.size()));
  for (int i = 0; i < rows; ++i) {
    const int cols = std::min(table->columnCount(), int(cells[i].size()));
    for (int j = 0; j < cols; ++j) {
      QTableWidgetItem *item = table->item(i, j);
      if (!item)
        continue;
      item->setData(Qt::DisplayRole, QString());
      item->setData(Qt::BackgroundRole, QBrush(cells[i][j].color, Qt::SolidPattern));
    }
  }
}

void ViewMatrix::fillOverview() {
  QGraphicsView *view = ui->graphicsView;
  const QRectF sceneRect(0, 0, kOverviewScene, kOverviewScene);
  view->setSceneRect(sceneRect);
  // The view owns its picture: the previous one is deleted once the new one is on show.
  auto *scene = new QGraphicsScene(sceneRect, view);
  for (int i = 0; i < int(matrix.rows()); ++i) {
    for (int j = 0; j < int(matrix.cols()); ++j) {
      auto *square = new ConnectivityMatrixWidgetRect(nullptr);
      square->setTable(ui->tableMatrix);
      square->setRowCol(j, i);
      square->setBrush(QBrush(coefficientColor(matrix(i, j)), Qt::SolidPattern));
      square->setPen(Qt::NoPen);
      square->setRect(kOverviewCell * i, kOverviewCell * j, kOverviewCell, kOverviewCell);
      scene->addItem(square);
    }
  }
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
