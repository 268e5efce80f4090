#include "circularplotwidget.h"

#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "colormap.h"
#include "edgelayer.h"
#include "mygraphicssimpletextitem.h"

using namespace QtCharts;

namespace {

// Chart values of the circle: centre (320, 320), radius 640/3 as a float.
constexpr double kRadius = 213.3333282470703;
constexpr double kCentre = 320.0;
// Edges bend towards this point, slightly below the centre.
const QPointF kBendTarget(320.0, 330.0);
// The widest pen the dialog's own controls give (weight 1 times the largest multiplier);
// wider pens would only paint a band over the plot.
constexpr double kMaxPenWidth = 10.0;
// Two points at opposite corners of the 0..640 value range. A series added to the chart with
// them gets that range as its domain, and keeps it when its own points replace them.
const QVector<QPointF> kDomainCorners{{0.0, 0.0}, {640.0, 640.0}};

// Rounds to the nearest float. Stored through a volatile float, because the optimiser may
// otherwise drop a double -> float -> double round trip and keep the double.
double narrowToFloat(double v) {
  volatile float narrowed = static_cast<float>(v);
  return narrowed;
}

// Ascending weight with NaN first, so that the order stays a strict weak ordering.
bool lighter(double va, double vb) {
  if (std::isnan(va))
    return !std::isnan(vb);
  if (std::isnan(vb))
    return false;
  return va < vb;
}

// Pen width of a computed edge width: NaN and negative widths give 0, huge ones are capped,
// so that the conversion to int is always defined.
int penWidth(double width) {
  if (!(width > 0.0))
    return 0;
  return static_cast<int>(std::min(width, kMaxPenWidth));
}

QPen penProperty(const QSplineSeries *s, const char *name) { return s->property(name).value<QPen>(); }

// Adds `series` to `chart` with the 0..640 value range in both directions, the range that the
// default axes would give it, without attaching axes: attaching and detaching axes costs the
// chart time in proportion to its number of series, for every series.
void addWithFixedRange(QChart *chart, QXYSeries *series) {
  const QVector<QPointF> points = series->pointsVector();
  series->replace(kDomainCorners);
  chart->addSeries(series);
  series->replace(points);
}

// The chart's legend and theme keep a record of every series (a legend marker, a theme index),
// and both records cost time in proportion to the number of series on each addition, removal
// and visibility change. The plot shows no legend and colours every series itself, so only the
// chart's presenter, which draws the series, is left listening to series being added and
// removed. Without the expected internals (another Qt release) the chart is left as it is.
void drawSeriesOnly(QChart *chart) {
  QObject *dataSet = nullptr;
  QObject *presenter = nullptr;
  for (QObject *child : chart->children()) {
    const QByteArray name = child->metaObject()->className();
    if (name.endsWith("::ChartDataSet"))
      dataSet = child;
    else if (name.endsWith("::ChartPresenter"))
      presenter = child;
  }
  const char *const signalsAndSlots[][2] = {
      {SIGNAL(seriesAdded(QAbstractSeries *)), SLOT(handleSeriesAdded(QAbstractSeries *))},
      {SIGNAL(seriesRemoved(QAbstractSeries *)), SLOT(handleSeriesRemoved(QAbstractSeries *))}};
  if (!dataSet || !presenter)
    return;
  for (const auto &pair : signalsAndSlots) {
    const QByteArray signal = QMetaObject::normalizedSignature(pair[0] + 1);
    const QByteArray slot = QMetaObject::normalizedSignature(pair[1] + 1);
    if (dataSet->metaObject()->indexOfSignal(signal) < 0 || presenter->metaObject()->indexOfSlot(slot) < 0)
      return;
  }
  for (const auto &pair : signalsAndSlots) {
    QObject::disconnect(dataSet, pair[0], nullptr, nullptr);
    QObject::connect(dataSet, pair[0], presenter, pair[1]);
  }
}

// The items that draw the chart's spline series, in the order the series were added, or none
// when their number is not `count` (another Qt release, other series of that kind). Called
// right after the series were added, all shown: the hidden ones are the items of the previous
// plot's series, which the chart hides and deletes only later, from the event loop.
QVector<QGraphicsItem *> drawingItems(QChart *chart, int count) {
  QVector<QGraphicsItem *> items;
  items.reserve(count);
  for (QGraphicsItem *child : chart->childItems()) {
    const QGraphicsObject *object = child->toGraphicsObject();
    if (object && object->isVisible() &&
        QByteArray(object->metaObject()->className()).endsWith("::SplineChartItem"))
      items.append(child);
  }
  if (items.size() != count)
    items.clear();
  return items;
}

} // namespace

bool sort_splines(const QSplineSeries *a, const QSplineSeries *b) {
  return lighter(a->property("value").toDouble(), b->property("value").toDouble());
}

CircularPlotWidget::CircularPlotWidget(QWidget *parent) : QGraphicsView(new QGraphicsScene(), parent) {
  qRegisterMetaType<std::vector<int>>();
  setRenderHint(QPainter::Antialiasing, true);
  setDragMode(QGraphicsView::NoDrag);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Every edge spans most of the plot, so a spatial index of the scene finds all of them for
  // any point or rectangle; a plain list is faster to keep and to search.
  scene()->setItemIndexMethod(QGraphicsScene::NoIndex);

  m_chart = new QChart(nullptr, Qt::WindowFlags());
  drawSeriesOnly(m_chart);
  m_chart->legend()->hide();
  m_chart->layout()->setContentsMargins(0, 0, 0, 0);
  m_chart->setMargins(QMargins(0, 0, 0, 0));
  m_chart->setBackgroundRoundness(0);
  m_chart->setAcceptHoverEvents(true);
  scene()->addItem(m_chart);
  m_chart->setPreferredSize(660, 660);
  m_chart->resize(660, 660);

  // Made before any series, so that it lies under the nodes drawn at the same depth.
  m_edgeLayer = new EdgeLayer(m_chart);
  connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_edgeLayer->forgetCurves(); });

  m_infoText = new QGraphicsSimpleTextItem(m_chart);
  QFont infoFont("Arial", 10);
  infoFont.setWeight(75);
  m_infoText->setFont(infoFont);
  m_infoText->hide();
  // Above the edges, which would otherwise cross the read-out at the bend point.
  m_infoText->setZValue(1000);

  setMouseTracking(true);
}

CircularPlotWidget::~CircularPlotWidget() {
  // The view does not own its scene; the scene owns the chart, its series and the labels.
  QGraphicsScene *own = scene();
  setScene(nullptr);
  delete own;
}

void CircularPlotWidget::setLabels(QStringList &labels) { m_labels = labels; }

void CircularPlotWidget::plotMatrix(const Eigen::MatrixXf &m, Protocol::Condition::Type type, QVariant data) {
  m_hasTree = false;
  m_conditionType = static_cast<int>(type);
  const std::vector<int> tree = data.toHash().value("mst").value<std::vector<int>>();
  if (!tree.empty()) {
    m_hasTree = true;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(tree.size())));
    m_treeMatrix = Eigen::Map<const Eigen::MatrixXi>(tree.data(), side, side);
  }
  plotMatrix(m);
}

void CircularPlotWidget::plotMatrix(const Eigen::MatrixXf &m) {
  QMutexLocker lock(&m_mutex);
  clear();
  m_matrix = m;
  m_nodeCount = static_cast<int>(m.rows());

  if (m_nodeCount > 0) {
    // Single precision on purpose: the node angles are part of the plot's known geometry.
    const float step = (360.0f / static_cast<float>(m_nodeCount)) * 0.017453292f;
    float angle = 0.0f;
    for (int i = 0; i < m_nodeCount; ++i) {
      angle += step;
      const double a = angle;
      m_nodeAngles.append(a);
      m_nodePositions.append(QPointF(narrowToFloat(std::cos(a) * kRadius + kCentre),
                                     narrowToFloat(std::sin(a) * kRadius + kCentre)));
    }
  }

  // The grid-less axis first, and the chart laid out with it: the axis takes room from the plot
  // area, and every series added before that would have its geometry computed twice. Every
  // series gets the 0..640 range of the default axes from addWithFixedRange.
  removeGridAxis();
  m_chart->layout()->activate();

  plotLabels(m_chart->size().toSize());
  makeConnectionsSplines();
  plotConnections();
  plotPoints();
  fitContents();
}

void CircularPlotWidget::fitContents() {
  // Long names reach past the chart's square; hidden labels count too, so that toggling them
  // does not rescale the plot.
  QRectF contents = m_chart->sceneBoundingRect();
  for (MyGraphicsSimpleTextItem *item : qAsConst(m_labelItems))
    contents |= item->sceneBoundingRect();
  contents.adjust(-4, -4, 4, 4);
  scene()->setSceneRect(contents);
  const QSize room = viewport()->size();
  const double scale = std::min({1.0, room.width() / contents.width(), room.height() / contents.height()});
  setTransform(QTransform::fromScale(scale, scale));
  centerOn(contents.center());
}

void CircularPlotWidget::clear() {
  qDeleteAll(m_labelItems);
  m_labelItems.clear();
  m_nodeAngles.clear();
  m_nodePositions.clear();
  m_edgeTable.clear();
  m_edgeList.clear();
  m_edgeItems.clear();
  m_edgeRecords.clear();
  m_edgeLayer->clear();
  m_chart->removeAllSeries();
  m_nodeSeries = nullptr;
  m_edgesFaded = false;
  m_hoveredEdge = nullptr;
  m_infoText->hide();
}

void CircularPlotWidget::plotLabels(const QSize &size) {
  const int n = m_nodePositions.size();
  const float cx = static_cast<float>(size.width() * 0.5);
  const float cy = static_cast<float>(size.height() * 0.5);
  for (int i = 0; i < n; ++i) {
    const QPointF p = m_nodePositions[i];
    const float vx = cx - static_cast<float>(p.x());
    const float vy = cy - static_cast<float>(p.y());
    const float len = std::sqrt(vx * vx + vy * vy);
    const float ux = len > 0.0f ? vx / len : 0.0f;
    const float uy = len > 0.0f ? vy / len : 0.0f;

    // Labels are chart items (y downward) placed at chart values (y upward): the label drawn at
    // position i sits beside the mirrored node n - 2 - i on screen, so it names that node.
    const int k = ((n - 2 - i) % n + n) % n;
    auto *item = new MyGraphicsSimpleTextItem(m_chart);
    connect(item, &MyGraphicsSimpleTextItem::hovering, this, &CircularPlotWidget::hoveringLabel);
    item->setProperty("index", k);
    item->setPlainText(k < m_labels.size() ? m_labels[k] : QString());
    item->setFont(m_labelFont);

    const double deg = m_nodeAngles[i] * 180.0 / 3.14156;
    double rotation = 0.0, a = 1.0, b = 5.0;
    if (ux > 0.0f && uy != 0.0f) {
      rotation = deg + 180.0;
      a = 2.0;
      b = 0.0;
    } else if (ux < 0.0f && uy != 0.0f) {
      rotation = deg;
      a = 1.25;
      b = 0.0;
    }
    item->setRotation(rotation);
    const double ox = narrowToFloat(b + a * (-60.0f * ux));
    const double oy = narrowToFloat(b + a * (-60.0f * uy));
    item->setPos(p + QPointF(ox, oy));
    item->setVisible(m_showLabels);
    m_labelItems.append(item);
  }
}

void CircularPlotWidget::makeConnectionsSplines() {
  const int n = m_nodeCount;
  int edge = 0;
  QVector<EdgeRecord> byNumber;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (i >= m_matrix.rows() || j >= m_matrix.cols())
        continue;
      const float w = m_matrix(i, j);
      if (w == 0.0f)
        continue;
      QPen pen = m_edgePen;
      const bool tree =
          m_hasTree && i < m_treeMatrix.rows() && j < m_treeMatrix.cols() && m_treeMatrix(i, j) != 0;
      if (tree)
        pen = m_treePen;
      if (m_useWeights)
        pen.setWidth(penWidth(static_cast<double>(m_thicknessMultiplier) * w));

      const QPointF pi = m_nodePositions[i];
      const QPointF pj = m_nodePositions[j];
      const QPointF mid = (pj + pi) * 0.5;
      const QPointF bend = mid + (kBendTarget - mid) * 0.5;

      auto *series = new QSplineSeries();
      series->setPen(pen);
      series->append(pj);
      series->append(bend);
      series->append(pi);

      series->setProperty("value", static_cast<double>(w));
      series->setProperty("pen-width", static_cast<double>(w) * m_thicknessMultiplier);
      series->setProperty("cmap-color", Colormap::jet(w));
      series->setProperty("default-color", m_defaultEdgeColor);
      series->setProperty("pen", pen);
      series->setProperty("original-pen", pen);
      series->setProperty("fadein-pen", pen);
      series->setProperty("index", edge);
      series->setProperty("emitting-from", j);
      series->setProperty("emitting-to", i);
      if (tree)
        series->setProperty("mst_sig", true);
      m_edgeTable.insert(edge, series);
      EdgeRecord record;
      record.from = j;
      record.to = i;
      record.value = w;
      record.tree = tree;
      byNumber.append(record);
      ++edge;
    }
  }
  // The order of sort_splines, read from the records; edge-number order first, so that equal
  // weights keep a repeatable order.
  QVector<int> order(edge);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return lighter(byNumber[a].value, byNumber[b].value); });
  m_edgeList.reserve(edge);
  m_edgeRecords.reserve(edge);
  for (int e : qAsConst(order)) {
    m_edgeList.append(m_edgeTable.value(e));
    m_edgeRecords.append(byNumber[e]);
  }
}

void CircularPlotWidget::plotConnections() {
  for (QSplineSeries *s : qAsConst(m_edgeList)) {
    addWithFixedRange(m_chart, s);
    connect(s, &QSplineSeries::hovered, this, &CircularPlotWidget::highlightEdge);
  }
  m_edgeItems = drawingItems(m_chart, m_edgeList.size());
  m_edgeLayer->setEdges(m_edgeList, m_edgeItems);
}

void CircularPlotWidget::plotPoints() {
  m_nodeSeries = new QScatterSeries();
  m_nodeSeries->setColor(Qt::black);
  m_nodeSeries->setBorderColor(Qt::white);
  m_nodeSeries->setMarkerSize(m_markerSize);
  for (const QPointF &p : qAsConst(m_nodePositions))
    m_nodeSeries->append(p);
  addWithFixedRange(m_chart, m_nodeSeries);
}

void CircularPlotWidget::removeGridAxis() {
  // One grid-less axis in place of the previous plot's. It is attached to no series, whose
  // 0..640 ranges come from addWithFixedRange.
  auto *axis = new QCategoryAxis();
  axis->setGridLineVisible(false);
  for (QAbstractAxis *old : m_chart->axes()) {
    m_chart->removeAxis(old);
    delete old;
  }
  m_chart->addAxis(axis, Qt::AlignBottom);
}

void CircularPlotWidget::updateLabelsPosition(const QSize &size) {
  qDeleteAll(m_labelItems);
  m_labelItems.clear();
  plotLabels(size);
}

void CircularPlotWidget::toggleLabels(bool on) {
  m_showLabels = on;
  for (MyGraphicsSimpleTextItem *item : qAsConst(m_labelItems))
    item->setVisible(on);
  update();
  repaint();
}

void CircularPlotWidget::setNodesSize(int size) {
  if (!m_nodeSeries)
    return;
  m_nodeSeries->setMarkerSize(size);
  update();
  repaint();
}

void CircularPlotWidget::setUseWeights(bool on) {
  m_useWeights = on;
  updateEdgesWidth();
  update();
  repaint();
}

void CircularPlotWidget::setThicknessMultiplier(double value) {
  m_thicknessMultiplier = static_cast<float>(value);
  updateEdgesWidth();
  update();
  repaint();
}

void CircularPlotWidget::setFixedThickness(float value) {
  m_fixedThickness = value;
  updateEdgesWidth();
  update();
  repaint();
}

void CircularPlotWidget::toggleColorizeEdges(bool on) {
  m_colorizeEdges = on;
  updateEdgesColor();
  update();
  repaint();
}

void CircularPlotWidget::updateEdgesWidth() {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    QSplineSeries *s = m_edgeList[e];
    const double width = m_useWeights ? m_edgeRecords[e].value * static_cast<double>(m_thicknessMultiplier)
                                      : static_cast<double>(m_fixedThickness);
    QPen pen = penProperty(s, "pen");
    pen.setWidth(penWidth(width));
    s->setPen(pen);
    s->setProperty("pen", pen);
    s->setProperty("pen-width", width);
  }
  edgesChanged();
}

void CircularPlotWidget::updateEdgesColor() {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    if (m_edgeRecords[e].tree)
      continue;
    QSplineSeries *s = m_edgeList[e];
    QPen pen = penProperty(s, "pen");
    pen.setColor(s->property(m_colorizeEdges ? "cmap-color" : "default-color").value<QColor>());
    s->setPen(pen);
    // Stored, so that a later width change starts from the coloured pen.
    s->setProperty("pen", pen);
  }
  edgesChanged();
}

void CircularPlotWidget::edgesFadeOut() {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    if (m_edgeRecords[e].tree)
      continue;
    QSplineSeries *s = m_edgeList[e];
    QPen pen = penProperty(s, "pen");
    // A second fade before the fade-in must not overwrite the pens to restore with faded ones.
    if (!m_edgesFaded)
      s->setProperty("fadein-pen", pen);
    pen.setColor(QColor(0, 0, 0, 10));
    s->setPen(pen);
    s->setProperty("pen", pen);
  }
  m_edgesFaded = true;
  edgesChanged();
}

void CircularPlotWidget::edgesFadeIn() {
  if (!m_edgesFaded)
    return;
  for (int e = 0; e < m_edgeList.size(); ++e) {
    if (m_edgeRecords[e].tree)
      continue;
    QSplineSeries *s = m_edgeList[e];
    const QPen pen = penProperty(s, "fadein-pen");
    s->setPen(pen);
    s->setProperty("pen", pen);
  }
  m_edgesFaded = false;
  if (m_colorizeEdges)
    updateEdgesColor();
  edgesChanged();
}

void CircularPlotWidget::filterWeights(double low, double high) {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    EdgeRecord &record = m_edgeRecords[e];
    // Written as the complement so that NaN weights stay shown.
    const bool out = record.value <= low || record.value >= high;
    setEdgeVisible(e, !out);
    // Only changes are written: each write of a property is an event sent to the edge.
    if (!record.filterRecorded || record.filteredOut != out)
      m_edgeList[e]->setProperty("filtered-out", out);
    record.filteredOut = out;
    record.filterRecorded = true;
  }
  edgesChanged();
}

void CircularPlotWidget::hoveringLabel(bool state) {
  auto *item = qobject_cast<MyGraphicsSimpleTextItem *>(sender());
  if (!item)
    return;
  const int k = item->property("index").toInt();
  for (int e = 0; e < m_edgeList.size(); ++e) {
    const EdgeRecord &record = m_edgeRecords[e];
    if (record.filteredOut)
      continue;
    if (!state)
      setEdgeVisible(e, true);
    else if (record.from != k && record.to != k)
      setEdgeVisible(e, false);
  }
  edgesChanged();
}

void CircularPlotWidget::setEdgeVisible(int e, bool on) {
  QSplineSeries *s = m_edgeList[e];
  if (s->isVisible() == on)
    return;
  // The highlight of the hovered edge ends as the edge disappears. (The layer's items below
  // get no leave event once they stop taking hover events.)
  if (!on && s == m_hoveredEdge) {
    m_hoveredEdge = nullptr;
    edgesFadeIn();
    m_infoText->hide();
  }
  if (m_edgeItems.isEmpty()) {
    s->setVisible(on);
    return;
  }
  // The series' own notice makes its item re-read every drawing setting (pens, point labels)
  // and repaint; for tens of thousands of edges per hover that is most of the hover's time.
  // Only the visibility changes here, so the item is told just that.
  const bool wasBlocked = s->blockSignals(true);
  s->setVisible(on);
  s->blockSignals(wasBlocked);
  if (m_edgeLayer->drawsEdges()) {
    // The layer draws the edge, so its item only has to stop answering the pointer, which
    // costs the scene far less than hiding the item.
    m_edgeItems[e]->setAcceptHoverEvents(on);
  } else {
    m_edgeItems[e]->setVisible(on);
  }
}

void CircularPlotWidget::edgesChanged() { m_edgeLayer->update(); }

void CircularPlotWidget::highlightEdge(QPointF, bool state) {
  auto *s = qobject_cast<QSplineSeries *>(sender());
  if (!s)
    return;
  if (!state) {
    // Also when the edge was hidden meanwhile: the other edges must not stay faded.
    m_hoveredEdge = nullptr;
    edgesFadeIn();
    m_infoText->hide();
    return;
  }
  const float value = s->property("value").toFloat();
  if (!s->isVisible() || std::isnan(value) || s->count() < 2)
    return;
  m_infoText->setText(QString::number(s->property("value").toDouble(), 'g', 6));
  m_infoText->setPos(m_chart->mapToPosition(s->at(1)));
  edgesFadeOut();
  if (!s->property("mst_sig").toBool()) {
    QPen pen = m_highlightPen;
    pen.setWidth(penWidth(s->property("pen-width").toFloat()));
    s->setPen(pen);
  }
  m_hoveredEdge = s;
  m_infoText->show();
}

void CircularPlotWidget::wheelEvent(QWheelEvent *) {
  // The plot has a fixed geometry: the wheel neither scrolls nor zooms.
}

void CircularPlotWidget::resizeEvent(QResizeEvent *event) {
  updateLabelsPosition(m_chart->size().toSize());
  QGraphicsView::resizeEvent(event);
  fitContents();
}
