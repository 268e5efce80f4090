#include "circularplotwidget.h"

#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMutexLocker>
#include <QResizeEvent>
#include <QSet>
#include <QWheelEvent>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "colormap.h"
#include "edgecanvas.h"
#include "mygraphicssimpletextitem.h"

using namespace QtCharts;

namespace {

// The pen colour of the ordinary edges while an edge is hovered.
QColor fadedEdgeColour() { return QColor(0, 0, 0, 10); }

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

// Adds `series` to `chart` with the 0..640 value range in both directions, the range that the
// default axes would give it, without attaching axes.
void addWithFixedRange(QChart *chart, QXYSeries *series) {
  const QVector<QPointF> points = series->pointsVector();
  series->replace(kDomainCorners);
  chart->addSeries(series);
  series->replace(points);
}

// A pen built as the widget builds every edge pen: a colour and a width.
QPen edgePen(QRgba64 colour, double width) {
  QPen pen{QColor(colour)};
  pen.setWidthF(width);
  return pen;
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

  // The scene holds few items (the chart's, the labels, the canvas that spans the plot): a
  // plain list is faster to keep and to search than a spatial index.
  scene()->setItemIndexMethod(QGraphicsScene::NoIndex);

  m_chart = new QChart(nullptr, Qt::WindowFlags());
  m_chart->legend()->hide();
  m_chart->layout()->setContentsMargins(0, 0, 0, 0);
  m_chart->setMargins(QMargins(0, 0, 0, 0));
  m_chart->setBackgroundRoundness(0);
  m_chart->setAcceptHoverEvents(true);
  scene()->addItem(m_chart);
  m_chart->setPreferredSize(660, 660);
  m_chart->resize(660, 660);

  m_canvas = new EdgeCanvas(m_chart);
  // The curves follow the plot area at the next paint; the request makes sure there is one.
  connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_canvas->update(); });
  // The faded picture of a new state is painted while the user has not yet pointed at an
  // edge, in slices that leave the event loop free, so that the first hover is as quick as
  // the next ones. The canvas calls from inside a paint: the work starts after it.
  m_canvas->setPictureMade([this] {
    QMetaObject::invokeMethod(
        this, [this] { prepareFadedPicture(); }, Qt::QueuedConnection);
  });
  m_prepareTimer.setInterval(0);
  connect(&m_prepareTimer, &QTimer::timeout, this, [this] {
    if (!m_canvas->continuePreparing(15))
      m_prepareTimer.stop();
  });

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
  m_prepareTimer.stop();
  // The view does not own its scene; the scene owns the chart, its node series and the
  // labels. The edges belong to no one else.
  m_canvas->clear();
  qDeleteAll(m_edgeList);
  m_edgeList.clear();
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
  m_canvas->setPixelSize(scale > 0 ? 1.0 / scale : 1.0);
  centerOn(contents.center());
}

void CircularPlotWidget::clear() {
  qDeleteAll(m_labelItems);
  m_labelItems.clear();
  m_nodeAngles.clear();
  m_nodePositions.clear();
  m_edgeTable.clear();
  m_canvas->clear();
  // Without a chart a series costs little to delete.
  qDeleteAll(m_edgeList);
  m_edgeList.clear();
  m_edgePlace.clear();
  m_canvasChanged = false;
  m_edgeRecords.clear();
  m_chart->removeAllSeries();
  m_nodeSeries = nullptr;
  m_edgesFaded = false;
  m_hoveredEdge = nullptr;
  m_hoveredLabel = -1;
  m_labelNode = -1;
  m_fadeBase = m_fadeVersion = m_labelBase = m_labelVersion = 0;
  m_version = ++m_versionCounter;
  m_canvas->setVersion(m_version);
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
  // Room for every pair at once: growing step by step would copy the records and leave the
  // allocator a heap of freed blocks to sift through for each of the many series that follow.
  const qsizetype pairs = n > 1 ? qsizetype(n) * (n - 1) / 2 : 0;
  byNumber.reserve(static_cast<int>(std::min<qsizetype>(pairs, std::numeric_limits<int>::max())));
  m_edgeTable.reserve(static_cast<int>(std::min<qsizetype>(pairs, std::numeric_limits<int>::max())));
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
      record.penWidth = static_cast<double>(w) * m_thicknessMultiplier;
      record.cmapColour = Colormap::jet(w).rgba64();
      record.fadeInColour = pen.color().rgba64();
      record.fadeInWidth = static_cast<float>(pen.widthF());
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
  m_edgePlace.fill(-1, edge);
  for (int e : qAsConst(order)) {
    m_edgePlace[e] = m_edgeList.size();
    m_edgeList.append(m_edgeTable.value(e));
    m_edgeRecords.append(byNumber[e]);
  }
}

void CircularPlotWidget::plotConnections() {
  // The edges stay out of the chart: the canvas draws them, and a chart with tens of
  // thousands of series costs seconds to fill and to empty.
  m_canvas->reserve(m_edgeList.size());
  for (int e = 0; e < m_edgeList.size(); ++e) {
    QSplineSeries *s = m_edgeList[e];
    connect(s, &QSplineSeries::hovered, this, &CircularPlotWidget::highlightEdge);
    m_canvas->appendEdge(s, s->at(0), s->at(1), s->at(2), s->pen());
  }
  finishChange();
}

void CircularPlotWidget::plotPoints() {
  m_nodeSeries = new QScatterSeries();
  m_nodeSeries->setColor(Qt::black);
  m_nodeSeries->setBorderColor(Qt::white);
  m_nodeSeries->setMarkerSize(m_markerSize);
  for (const QPointF &p : qAsConst(m_nodePositions))
    m_nodeSeries->append(p);
  const QList<QGraphicsItem *> before = m_chart->childItems();
  const QSet<QGraphicsItem *> old(before.begin(), before.end());
  addWithFixedRange(m_chart, m_nodeSeries);
  // The edges lie under the nodes: the canvas takes the depth of the lowest item that the
  // chart made for the node series, and is stacked below the items of that depth.
  QList<QGraphicsItem *> made;
  for (QGraphicsItem *item : m_chart->childItems())
    if (!old.contains(item) && item != m_canvas)
      made.append(item);
  if (made.isEmpty())
    return;
  qreal depth = made.first()->zValue();
  for (QGraphicsItem *item : qAsConst(made))
    depth = std::min(depth, item->zValue());
  m_canvas->setZValue(depth);
  for (QGraphicsItem *item : qAsConst(made))
    if (item->zValue() == depth)
      m_canvas->stackBefore(item);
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
  // A deleted label gets no leave event: the hover of the label under the pointer ends here,
  // or its node's edges would stay alone on screen.
  if (m_hoveredLabel >= 0)
    hoverLabel(m_hoveredLabel, false);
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

void CircularPlotWidget::setRecordedPen(int e, const QPen &pen) {
  QSplineSeries *s = m_edgeList[e];
  s->setPen(pen);
  s->setProperty("pen", pen);
  m_canvasChanged |= m_canvas->setPen(e, pen);
  // The series' pen is no longer the blue one.
  if (m_canvas->highlight() == e)
    m_canvas->setHighlight(-1);
}

void CircularPlotWidget::finishChange(quint64 known) {
  if (m_canvasChanged)
    m_version = known ? known : ++m_versionCounter;
  m_canvasChanged = false;
  m_canvas->setVersion(m_version);
  requestEdgeRepaint();
}

void CircularPlotWidget::requestEdgeRepaint() {
  // One request for all the changes of one event: a hover that moves from one edge to the
  // next fades in and out again on the way, and only the end state is painted.
  if (m_repaintQueued)
    return;
  m_repaintQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_repaintQueued = false;
        m_canvas->requestRepaint();
      },
      Qt::QueuedConnection);
}

void CircularPlotWidget::updateEdgesWidth() {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    EdgeRecord &record = m_edgeRecords[e];
    const double width = m_useWeights ? record.value * static_cast<double>(m_thicknessMultiplier)
                                      : static_cast<double>(m_fixedThickness);
    QPen pen = m_canvas->pen(e);
    pen.setWidth(penWidth(width));
    setRecordedPen(e, pen);
    m_edgeList[e]->setProperty("pen-width", width);
    record.penWidth = width;
  }
  finishChange();
}

void CircularPlotWidget::updateEdgesColor() {
  for (int e = 0; e < m_edgeList.size(); ++e) {
    const EdgeRecord &record = m_edgeRecords[e];
    if (record.tree)
      continue;
    QPen pen = m_canvas->pen(e);
    pen.setColor(m_colorizeEdges ? QColor(record.cmapColour) : m_defaultEdgeColor);
    // Stored, so that a later width change starts from the coloured pen.
    setRecordedPen(e, pen);
  }
  finishChange();
}

void CircularPlotWidget::edgesFadeOut() {
  const quint64 base = m_version;
  const bool clean = !m_canvasChanged;
  const bool first = !m_edgesFaded;
  for (int e = 0; e < m_edgeList.size(); ++e) {
    EdgeRecord &record = m_edgeRecords[e];
    if (record.tree)
      continue;
    QSplineSeries *s = m_edgeList[e];
    QPen pen = m_canvas->pen(e);
    // A second fade before the fade-in must not overwrite the pens to restore with faded ones.
    // An unchanged pen is not written again: each write is an event sent to the edge.
    if (first && (record.fadeInColour != pen.color().rgba64() || record.fadeInWidth != pen.widthF())) {
      s->setProperty("fadein-pen", pen);
      record.fadeInColour = pen.color().rgba64();
      record.fadeInWidth = static_cast<float>(pen.widthF());
    }
    pen.setColor(fadedEdgeColour());
    setRecordedPen(e, pen);
  }
  m_edgesFaded = true;
  // The faded state follows from the state it fades, so fading that state again gives the
  // same picture; not so when other changes are pending.
  const bool pure = clean && m_version == base;
  finishChange(pure && first && base == m_fadeBase ? m_fadeVersion : 0);
  if (first) {
    m_fadeBase = pure ? base : 0;
    m_fadeVersion = m_version;
  }
}

bool CircularPlotWidget::preparingPictures() const { return m_canvas->preparing(); }

void CircularPlotWidget::prepareFadedPicture() {
  // Only a state that a hover would fade as it is: not one faded already, nor one with
  // changes still to be given a version.
  if (m_edgesFaded || m_canvasChanged || m_edgeList.isEmpty())
    return;
  const quint64 base = m_version;
  // The version that fading this state will take (see edgesFadeOut).
  if (m_fadeBase != base) {
    m_fadeBase = base;
    m_fadeVersion = ++m_versionCounter;
  }
  std::vector<char> recolour(static_cast<size_t>(m_edgeList.size()));
  for (int e = 0; e < m_edgeList.size(); ++e)
    recolour[static_cast<size_t>(e)] = !m_edgeRecords[e].tree;
  m_canvas->prepareRecoloured(base, m_fadeVersion, fadedEdgeColour().rgba64(), std::move(recolour));
  if (m_canvas->preparing())
    m_prepareTimer.start();
}

void CircularPlotWidget::edgesFadeIn() {
  if (!m_edgesFaded)
    return;
  const quint64 before = m_version;
  const bool clean = !m_canvasChanged;
  for (int e = 0; e < m_edgeList.size(); ++e) {
    const EdgeRecord &record = m_edgeRecords[e];
    if (record.tree)
      continue;
    const QPen pen = edgePen(record.fadeInColour, record.fadeInWidth);
    setRecordedPen(e, pen);
  }
  m_edgesFaded = false;
  // Nothing changed since the fade: the restored pens are those of the state it faded.
  finishChange(clean && m_version == before && before == m_fadeVersion ? m_fadeBase : 0);
  if (m_colorizeEdges)
    updateEdgesColor();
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
    // What a label hover shows and hides depends on the filter too.
    m_canvasChanged |= record.filteredOut != out;
    record.filteredOut = out;
    record.filterRecorded = true;
  }
  finishChange();
}

void CircularPlotWidget::hoveringLabel(bool state) {
  auto *item = qobject_cast<MyGraphicsSimpleTextItem *>(sender());
  if (!item)
    return;
  hoverLabel(item->property("index").toInt(), state);
}

void CircularPlotWidget::hoverLabel(int k, bool state) {
  const quint64 before = m_version;
  const bool clean = !m_canvasChanged;
  bool showsAll = true;
  for (int e = 0; e < m_edgeList.size(); ++e) {
    const EdgeRecord &record = m_edgeRecords[e];
    if (record.filteredOut)
      continue;
    showsAll &= m_canvas->isEdgeVisible(e);
    if (!state)
      setEdgeVisible(e, true);
    else if (record.from != k && record.to != k)
      setEdgeVisible(e, false);
  }
  // Hiding the hovered edge may have ended its fading on the way, another change.
  const bool pure = clean && m_version == before;
  if (state) {
    // The edges a label leaves follow from the state before it, so hovering the same label
    // of that state again gives the same picture.
    finishChange(pure && before == m_labelBase && k == m_labelNode ? m_labelVersion : 0);
    m_labelBase = pure ? before : 0;
    m_labelNode = k;
    m_labelVersion = m_version;
    m_labelBaseShowsAll = showsAll;
    m_hoveredLabel = k;
  } else {
    // Leaving shows every edge the filter keeps: the state before the hover, when that showed
    // all of them and nothing changed meanwhile.
    finishChange(pure && before == m_labelVersion && m_labelBaseShowsAll ? m_labelBase : 0);
    m_hoveredLabel = -1;
  }
}

bool CircularPlotWidget::setEdgeVisible(int e, bool on) {
  QSplineSeries *s = m_edgeList[e];
  if (m_canvas->isEdgeVisible(e) == on && s->isVisible() == on)
    return false;
  // The highlight of the hovered edge ends as the edge disappears.
  if (!on && s == m_hoveredEdge) {
    m_hoveredEdge = nullptr;
    edgesFadeIn();
    m_infoText->hide();
  }
  s->setVisible(on);
  m_canvasChanged |= m_canvas->setEdgeVisible(e, on);
  return true;
}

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
  const int e = m_edgePlace.value(s->property("index").toInt(), -1);
  if (!s->property("mst_sig").toBool()) {
    QPen pen = m_highlightPen;
    pen.setWidth(penWidth(s->property("pen-width").toFloat()));
    s->setPen(pen);
    // Drawn above the faded picture, which stays as it is.
    if (e >= 0 && m_edgeList[e] == s)
      m_canvas->setHighlight(e, pen);
    requestEdgeRepaint();
  }
  m_hoveredEdge = s;
  m_infoText->show();
}

void CircularPlotWidget::wheelEvent(QWheelEvent *) {
  // The plot has a fixed geometry: the wheel neither scrolls nor zooms.
}

void CircularPlotWidget::resizeEvent(QResizeEvent *event) {
  // updateLabelsPosition ends a label hover before it deletes the labels.
  updateLabelsPosition(m_chart->size().toSize());
  QGraphicsView::resizeEvent(event);
  fitContents();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_circularplotwidget.cpp"
