// The circular plot window at atlas sizes (n regions, every pair connected, window of 900 x 900,
// offscreen), side by side with a plain QPainter that paints the same curves:
//
//   BM_painter        the reference: a plain QPainter paints the plot's n(n-1)/2 curves (the
//                     spline a chart's spline series draws through each edge's three points,
//                     with the edges' default pens, bottom edge first, clipped to the plot
//                     area) into a 900 x 900 ARGB32_Premultiplied image, antialiased, at the
//                     screen's device pixel ratio. Only the paint is timed.
//   BM_open           plot and first paint, after one untimed plot of the same size in the
//                     same process (warm).
//   BM_open_cold      the first plot and paint of the process; counters peak_MB (the process's
//                     resident high-water mark, VmHWM, after the first paint) and base_MB (the
//                     same before the plot). Labelled "not cold" when another plot ran before
//                     it in the process: run it alone (below).
//   BM_replot         plotMatrix again on an open window (another matrix of the same size),
//                     painted.
//   BM_edge_hover     the pointer onto the topmost edge and off again, painted.
//   BM_first_hover    the first edge hover of a plot that was just opened, painted: with the
//                     pointer there at once (idle = 0: the faded picture is painted whole) or
//                     after the plot had the event loop to itself until its faded picture was
//                     prepared (idle = 1: what a user who looks before pointing meets).
//   BM_quiet_move     a pointer move that changes no hit state, painted: along the hovered
//                     edge (on_edge = 1) or over an empty corner of the plot (on_edge = 0).
//   BM_destroy        deleting the window of an open plot.
//   BM_label_hover    a node label hovered and left (painted = 0: the repaints untimed).
//   BM_span_step      one page step of the display-range slider (painted as above).
//
// Every case counts the viewport's paint events per iteration ("paints") and notes the device
// pixel ratio ("dpr"). Pointer moves are real mouse events on the view's viewport.
//
// Cold figures and the peak memory need a fresh process per case, and the big sizes take long
// on a slow plot, so run one case per process, e.g.
//   bench_circularplot --benchmark_filter='^BM_open_cold/n:300/' --benchmark_repetitions=1
// and for a device pixel ratio of 2 (set before the application starts):
//   QT_SCALE_FACTOR=2 bench_circularplot --benchmark_filter='^BM_painter/n:300/'
// bench/circularplot_ratios.py runs every case that way, for n = 100 ... 400 and scales 1 and 2,
// and prints the figures with their ratios to the painter of the same scale.
//
// --check runs every case once at 16 regions, after checking that the painter's curves, pens
// and order are the plot's own; the exit status is non-zero when anything failed (CTest).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "circularplot.h"
#include "circularplotwidget.h"
#include "mygraphicssimpletextitem.h"

namespace {

// Set once any plot window was made in this process: the next one is no longer cold.
bool g_plotMade = false;
// Set by fail(); the exit status of a --check run.
bool g_failed = false;

void fail(benchmark::State &state, const char *message) {
  g_failed = true;
  state.SkipWithError(message);
}

// A full study matrix: symmetric, zero diagonal, weights in (0, 1).
Eigen::MatrixXf full_study(int n, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(0.001f, 1.0f);
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      m(i, j) = m(j, i) = uniform(random);
  return m;
}

// The same nodes and labels with a single edge: the layout of a full plot at a fraction of its
// cost.
Eigen::MatrixXf one_edge(int n) {
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
  if (n > 1)
    m(0, 1) = m(1, 0) = 0.5f;
  return m;
}

QStringList region_names(int n) {
  QStringList names;
  for (int i = 0; i < n; ++i)
    names << QString("region_%1").arg(i);
  return names;
}

// Delivers what the last change posted, the repaint included.
void settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

// Resident-set high-water mark of this process in MB (VmHWM), or -1 when unreadable.
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return -1.0;
}

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

struct OpenPlot {
  std::unique_ptr<CircularPlot> window;
  CircularPlotWidget *plot;
  PaintCounter counter;

  explicit OpenPlot(const Eigen::MatrixXf &m) : window(std::make_unique<CircularPlot>(nullptr)) {
    g_plotMade = true;
    plot = window->circularWidget();
    plot->viewport()->installEventFilter(&counter);
    QStringList names = region_names(static_cast<int>(m.rows()));
    window->resize(900, 900);
    plot->setLabels(names);
    window->plotMatrix(m);
    window->show();
    settle();
  }
  ~OpenPlot() {
    if (window)
      plot->viewport()->removeEventFilter(&counter);
  }
  void destroy() {
    plot->viewport()->removeEventFilter(&counter);
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

void move_pointer(QWidget *viewport, const QPoint &pos) {
  QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

int visible_edges(const CircularPlotWidget *plot) {
  int count = 0;
  for (const QtCharts::QSplineSeries *s : plot->edges())
    count += s->isVisible();
  return count;
}

void note_scale(benchmark::State &state, const OpenPlot &open, int paintsBefore) {
  state.counters["dpr"] = open.window->devicePixelRatioF();
  state.counters["paints"] =
      benchmark::Counter(open.counter.paints - paintsBefore, benchmark::Counter::kAvgIterations);
}

// ---- The plain-painter reference ---------------------------------------------------------

// The curve a spline series draws through three points: two cubic pieces whose control points
// solve the spline's tridiagonal system with natural ends (2 x0 + x1 = a + 2 b for the first
// piece, 2 x0 + 7 x1 = 8 b + c for the second), so the curve passes through b with a
// continuous slope and bend. The system is linear, so it may be solved in any affine image of
// the values (chart coordinates) with the same curve.
QPainterPath spline_through(const QPointF &a, const QPointF &b, const QPointF &c) {
  const QPointF rhs0 = a + 2 * b;
  const QPointF rhs1 = (8 * b + c) / 2.0;
  const QPointF x1 = (rhs1 - rhs0 / 2.0) / 3.0;
  const QPointF x0 = rhs0 / 2.0 - x1 / 2.0;
  QPainterPath path(a);
  path.cubicTo(x0, 2 * b - x1, b);
  path.cubicTo(x1, (c + x1) / 2.0, c);
  return path;
}

// One edge as the plot makes it in its default state, in chart values.
struct ReferenceEdge {
  std::array<QPointF, 3> knots; // higher node, bend point, lower node
  QPen pen;
  double weight;
};

// The edges of m between the given node positions, bottom (lightest) first: bend point halfway
// between the chord's midpoint and (320, 330), pen RGBA (0, 0, 0, 30) of width int(5 w) capped
// at 10.
std::vector<ReferenceEdge> reference_edges(const Eigen::MatrixXf &m, const QVector<QPointF> &nodes) {
  std::vector<ReferenceEdge> edges;
  const int n = static_cast<int>(m.rows());
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const float w = m(i, j);
      if (w == 0.0f)
        continue;
      const QPointF mid = (nodes[j] + nodes[i]) * 0.5;
      const QPointF bend = mid + (QPointF(320.0, 330.0) - mid) * 0.5;
      QPen pen(QColor(0, 0, 0, 30));
      pen.setWidth(static_cast<int>(std::min(5.0 * w, 10.0)));
      edges.push_back({{nodes[j], bend, nodes[i]}, pen, w});
    }
  std::stable_sort(edges.begin(), edges.end(),
                   [](const ReferenceEdge &a, const ReferenceEdge &b) { return a.weight < b.weight; });
  return edges;
}

// Where a plot of n regions puts its curves, read from an open plot.
struct PlotLayout {
  QVector<QPointF> nodes;   // node positions, chart values
  QTransform valueToChart;  // chart values -> chart item coordinates
  QTransform chartToWindow; // chart item coordinates -> window pixels (device-independent)
  QRectF plotArea;          // the series' clip, chart item coordinates
  qreal devicePixelRatio = 1;
};

PlotLayout layout_of(const OpenPlot &open) {
  PlotLayout layout;
  const CircularPlotWidget *plot = open.plot;
  QtCharts::QChart *chart = plot->chart();
  layout.nodes = plot->nodePositions();
  QtCharts::QAbstractSeries *nodes = plot->nodeSeries();
  const QPointF o = chart->mapToPosition(QPointF(0, 0), nodes);
  const QPointF ex = (chart->mapToPosition(QPointF(640, 0), nodes) - o) / 640.0;
  const QPointF ey = (chart->mapToPosition(QPointF(0, 640), nodes) - o) / 640.0;
  layout.valueToChart = QTransform(ex.x(), ex.y(), ey.x(), ey.y(), o.x(), o.y());
  const QPoint viewportInWindow = plot->viewport()->mapTo(open.window.get(), QPoint(0, 0));
  layout.chartToWindow = chart->sceneTransform() * plot->viewportTransform() *
                         QTransform::fromTranslate(viewportInWindow.x(), viewportInWindow.y());
  layout.plotArea = chart->plotArea();
  layout.devicePixelRatio = open.window->devicePixelRatioF();
  return layout;
}

// The reference picture: the curves of every edge, ready to paint.
struct ReferencePainter {
  std::vector<QPainterPath> curves;
  std::vector<QPen> pens;
  PlotLayout layout;
  QImage image;

  ReferencePainter(const Eigen::MatrixXf &m, const PlotLayout &plotLayout) : layout(plotLayout) {
    for (const ReferenceEdge &e : reference_edges(m, layout.nodes)) {
      const QTransform &map = layout.valueToChart;
      curves.push_back(spline_through(map.map(e.knots[0]), map.map(e.knots[1]), map.map(e.knots[2])));
      pens.push_back(e.pen);
    }
    const qreal ratio = layout.devicePixelRatio;
    image = QImage(qRound(900 * ratio), qRound(900 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
  }

  void paint() {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(layout.chartToWindow);
    painter.setClipRect(layout.plotArea);
    painter.setBrush(Qt::NoBrush);
    for (size_t e = 0; e < curves.size(); ++e) {
      painter.setPen(pens[e]);
      painter.drawPath(curves[e]);
    }
  }
};

PlotLayout layout_for(int n) {
  OpenPlot open(one_edge(n));
  PlotLayout layout = layout_of(open);
  open.destroy();
  return layout;
}

void BM_painter(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  ReferencePainter painter(m, layout_for(static_cast<int>(m.rows())));
  for (auto _ : state) {
    painter.paint();
    benchmark::DoNotOptimize(painter.image.constBits());
  }
  state.counters["dpr"] = painter.layout.devicePixelRatio;
  state.counters["edges"] = static_cast<double>(painter.curves.size());
}

// ---- Checks of the reference (run by --check) ----------------------------------------------

// Records the paths drawn into it, each mapped to the device, with its pen.
class PathRecorder : public QPaintEngine {
public:
  struct Stroke {
    QPainterPath path;
    QPen pen;
  };
  std::vector<Stroke> strokes;

  PathRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState &state) override {
    if (state.state() & DirtyPen)
      m_pen = state.pen();
    if (state.state() & DirtyTransform)
      m_transform = state.transform();
  }
  void drawPath(const QPainterPath &path) override { strokes.push_back({m_transform.map(path), m_pen}); }
  void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

private:
  QPen m_pen;
  QTransform m_transform;
};

class RecordingDevice : public QPaintDevice {
public:
  mutable PathRecorder recorder;
  QPaintEngine *paintEngine() const override { return &recorder; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
      return 2000;
    case PdmWidthMM:
    case PdmHeightMM:
      return 500;
    case PdmNumColors:
      return 0x7fffffff;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }
};

bool same_point(const QPointF &a, const QPointF &b, double tolerance) {
  return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A chart of its own draws a spline series through the three points; the curve it paints must
// be spline_through's, piece for piece.
bool matches_chart_spline(const std::array<QPointF, 3> &knots, QString *why) {
  QtCharts::QChart chart;
  chart.legend()->hide();
  chart.resize(660, 660);
  QGraphicsScene scene;
  scene.addItem(&chart);
  auto *series = new QtCharts::QSplineSeries();
  const QPen pen(QColor(12, 34, 56), 3);
  series->setPen(pen);
  for (const QPointF &p : knots)
    series->append(p);
  chart.addSeries(series);
  chart.createDefaultAxes();
  chart.layout()->activate();
  QApplication::processEvents();

  RecordingDevice device;
  {
    QPainter painter(&device);
    scene.render(&painter, QRectF(0, 0, 660, 660), chart.sceneBoundingRect());
  }
  const QTransform toDevice =
      chart.sceneTransform() *
      QTransform::fromTranslate(-chart.sceneBoundingRect().left(), -chart.sceneBoundingRect().top());
  const QPainterPath expected = toDevice.map(spline_through(chart.mapToPosition(knots[0], series),
                                                            chart.mapToPosition(knots[1], series),
                                                            chart.mapToPosition(knots[2], series)));
  scene.removeItem(&chart);
  for (const PathRecorder::Stroke &stroke : device.recorder.strokes) {
    if (stroke.pen.color() != pen.color())
      continue;
    if (stroke.path.elementCount() != expected.elementCount()) {
      *why = QString("the chart's spline has %1 path elements, the painter's %2")
                 .arg(stroke.path.elementCount())
                 .arg(expected.elementCount());
      return false;
    }
    for (int k = 0; k < expected.elementCount(); ++k) {
      const QPainterPath::Element a = stroke.path.elementAt(k), b = expected.elementAt(k);
      if (a.type != b.type || !same_point(a, b, 1e-6)) {
        *why = QString("element %1 of the curve: chart (%2, %3), painter (%4, %5)")
                   .arg(k)
                   .arg(a.x, 0, 'g', 10)
                   .arg(a.y, 0, 'g', 10)
                   .arg(b.x, 0, 'g', 10)
                   .arg(b.y, 0, 'g', 10);
        return false;
      }
    }
    return true;
  }
  *why = "the chart drew no curve with the series' pen";
  return false;
}

// The painter's edges are the plot's: same three points, pens and order, and each curve the
// one a chart draws through those points.
bool reference_matches_plot(int n, QString *why) {
  const Eigen::MatrixXf m = full_study(n, 11);
  OpenPlot open(m);
  const std::vector<ReferenceEdge> reference = reference_edges(m, open.plot->nodePositions());
  const QList<QtCharts::QSplineSeries *> &edges = open.plot->edges();
  bool ok = static_cast<int>(reference.size()) == edges.size();
  if (!ok)
    *why = QString("the plot has %1 edges, the painter %2").arg(edges.size()).arg(reference.size());
  for (int e = 0; ok && e < edges.size(); ++e) {
    const QtCharts::QSplineSeries *s = edges[e];
    const ReferenceEdge &r = reference[static_cast<size_t>(e)];
    ok = s->count() == 3 && s->pen() == r.pen;
    for (int k = 0; ok && k < 3; ++k)
      ok = same_point(s->at(k), r.knots[static_cast<size_t>(k)], 1e-9);
    if (!ok)
      *why = QString("edge %1 (bottom first) differs from the painter's in its points or pen").arg(e);
  }
  // Where the painter puts the curves: each node, where its edges meet, lies where the window
  // shows the node's (black) marker.
  ReferencePainter painter(m, layout_of(open));
  painter.paint();
  const QImage shown = open.window->grab().toImage();
  const QTransform valueToWindow = painter.layout.valueToChart * painter.layout.chartToWindow;
  for (int i = 0; ok && i < n; ++i) {
    const QPoint at =
        (valueToWindow.map(open.plot->nodePositions()[i]) * painter.layout.devicePixelRatio).toPoint();
    ok = shown.valid(at) && painter.image.valid(at) && qGray(shown.pixel(at)) < 64 &&
         qGray(painter.image.pixel(at)) < 250;
    if (!ok)
      *why = QString("node %1 is not where both the window and the painter draw it (%2, %3)")
                 .arg(i)
                 .arg(at.x())
                 .arg(at.y());
  }
  open.destroy();
  for (size_t e = 0; ok && e < reference.size(); e += reference.size() / 4 + 1)
    ok = matches_chart_spline(reference[e].knots, why);
  return ok;
}

// ---- The plot ----------------------------------------------------------------------------

void BM_open(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  {
    // The first plot of a process costs more; this case measures the ones after it.
    OpenPlot warmup(m);
    warmup.destroy();
  }
  int paints = 0;
  for (auto _ : state) {
    OpenPlot open(m);
    paints += open.counter.paints;
    state.PauseTiming();
    if (open.plot->edges().size() != m.rows() * (m.rows() - 1) / 2)
      fail(state, "the plot does not hold every edge");
    open.destroy();
    state.ResumeTiming();
  }
  state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
  if (paints == 0)
    fail(state, "the plot was not painted");
}

void BM_open_cold(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  const bool cold = !g_plotMade;
  const double base = peak_rss_mb();
  for (auto _ : state) {
    OpenPlot open(m);
    state.PauseTiming();
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peak_rss_mb();
    note_scale(state, open, 0);
    if (open.counter.paints == 0)
      fail(state, "the plot was not painted");
    open.destroy();
    state.ResumeTiming();
  }
  if (!cold)
    state.SetLabel("not cold: another plot ran before in this process");
}

void BM_replot(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const Eigen::MatrixXf matrices[2] = {full_study(n, 7), full_study(n, 8)};
  OpenPlot open(matrices[0]);
  const int before = open.counter.paints;
  int next = 1;
  for (auto _ : state) {
    open.window->plotMatrix(matrices[next]);
    settle();
    next = 1 - next;
  }
  note_scale(state, open, before);
  if (open.counter.paints == before)
    fail(state, "the new plot was not painted");
  open.destroy();
}

// Chart item coordinates -> viewport pixel of an open plot.
QPoint in_viewport(const OpenPlot &open, const QPointF &chartPoint) {
  const QPointF scene = open.plot->chart()->mapToScene(chartPoint);
  return open.plot->mapFromScene(scene);
}

// Whether the read-out shows the weight of `edge`, i.e. the pointer highlights it.
bool highlights(const CircularPlotWidget *plot, const QtCharts::QSplineSeries *edge) {
  const QGraphicsSimpleTextItem *info = plot->infoText();
  return info->isVisible() && info->text() == QString::number(edge->property("value").toDouble(), 'g', 6);
}

// Two viewport pixels a few pixels apart on the topmost (heaviest) edge, each of which
// highlights it; empty when none were found.
std::vector<QPoint> points_on_top_edge(OpenPlot &open, const QPoint &away) {
  const QtCharts::QSplineSeries *top = open.plot->edges().last();
  const PlotLayout layout = layout_of(open);
  const QTransform &map = layout.valueToChart;
  const QPainterPath curve = spline_through(map.map(top->at(0)), map.map(top->at(1)), map.map(top->at(2)));
  std::vector<QPoint> found;
  QWidget *viewport = open.plot->viewport();
  // Away from the nodes, where markers and the other edges of the node crowd the curve.
  for (double t = 0.3; t <= 0.7 && found.size() < 2; t += 0.01) {
    const QPoint p = in_viewport(open, curve.pointAtPercent(t));
    if (!found.empty() && (p - found.front()).manhattanLength() < 2)
      continue;
    move_pointer(viewport, p);
    settle();
    if (highlights(open.plot, top))
      found.push_back(p);
    else
      found.clear();
    move_pointer(viewport, away);
    settle();
  }
  if (found.size() < 2)
    found.clear();
  return found;
}

// A viewport pixel on the chart but outside the circle and its labels.
QPoint empty_corner(const OpenPlot &open) {
  const QRectF chart = open.plot->chart()->boundingRect();
  return in_viewport(open, chart.topLeft() + QPointF(6, 6));
}

void BM_edge_hover(benchmark::State &state) {
  OpenPlot open(full_study(static_cast<int>(state.range(0))));
  QWidget *viewport = open.plot->viewport();
  const QPoint away = empty_corner(open);
  move_pointer(viewport, away);
  settle();
  const std::vector<QPoint> on = points_on_top_edge(open, away);
  if (on.empty()) {
    fail(state, "no point of the topmost edge highlights it");
    return;
  }
  const QtCharts::QSplineSeries *top = open.plot->edges().last();
  const int before = open.counter.paints;
  for (auto _ : state) {
    move_pointer(viewport, on.front());
    settle();
    if (!highlights(open.plot, top))
      fail(state, "the pointer on the edge did not highlight it");
    move_pointer(viewport, away);
    settle();
    if (open.plot->infoText()->isVisible())
      fail(state, "leaving the edge kept its read-out");
  }
  note_scale(state, open, before);
  open.destroy();
}

void BM_first_hover(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  const bool idle = state.range(1) != 0;
  // Where the topmost edge answers, found on a plot of its own: finding it hovers the edge.
  std::vector<QPoint> on;
  QPoint away;
  {
    OpenPlot probe(m);
    away = empty_corner(probe);
    move_pointer(probe.plot->viewport(), away);
    settle();
    on = points_on_top_edge(probe, away);
    probe.destroy();
  }
  if (on.empty()) {
    fail(state, "no point of the topmost edge highlights it");
    return;
  }
  int paints = 0;
  double ratio = 1;
  for (auto _ : state) {
    state.PauseTiming();
    OpenPlot open(m);
    QWidget *viewport = open.plot->viewport();
    move_pointer(viewport, away);
    settle();
    for (int k = 0; idle && open.plot->preparingPictures() && k < 100000; ++k)
      QApplication::processEvents();
    const int before = open.counter.paints;
    state.ResumeTiming();
    move_pointer(viewport, on.front());
    settle();
    state.PauseTiming();
    if (!highlights(open.plot, open.plot->edges().last()))
      fail(state, "the pointer on the edge did not highlight it");
    paints += open.counter.paints - before;
    ratio = open.window->devicePixelRatioF();
    open.destroy();
    state.ResumeTiming();
  }
  state.counters["dpr"] = ratio;
  state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

void BM_quiet_move(benchmark::State &state) {
  OpenPlot open(full_study(static_cast<int>(state.range(0))));
  const bool onEdge = state.range(1) != 0;
  QWidget *viewport = open.plot->viewport();
  const QPoint away = empty_corner(open);
  move_pointer(viewport, away);
  settle();
  std::vector<QPoint> path{away, away + QPoint(2, 1)};
  if (onEdge) {
    path = points_on_top_edge(open, away);
    if (path.empty()) {
      fail(state, "no point of the topmost edge highlights it");
      return;
    }
  }
  const QtCharts::QSplineSeries *top = open.plot->edges().last();
  move_pointer(viewport, path[0]);
  settle();
  const int before = open.counter.paints;
  size_t next = 1;
  for (auto _ : state) {
    move_pointer(viewport, path[next]);
    settle();
    if (onEdge ? !highlights(open.plot, top) : open.plot->infoText()->isVisible())
      fail(state, "the move changed what the pointer highlights");
    next = 1 - next;
  }
  note_scale(state, open, before);
  open.destroy();
}

void BM_destroy(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto open = std::make_unique<OpenPlot>(m);
    state.counters["dpr"] = open->window->devicePixelRatioF();
    state.ResumeTiming();
    open->destroy();
    state.PauseTiming();
    open.reset();
    state.ResumeTiming();
  }
}

// Delivers the repaint of the last change; timed only in the painted variants.
void repaint(benchmark::State &state) {
  if (state.range(1)) {
    settle();
    return;
  }
  state.PauseTiming();
  settle();
  state.ResumeTiming();
}

void BM_label_hover(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  OpenPlot open(full_study(n));
  QWidget *viewport = open.plot->viewport();
  MyGraphicsSimpleTextItem *label = open.plot->labelItems().value(n / 4);
  const QPoint onLabel = open.plot->mapFromScene(label->sceneBoundingRect().center());
  const QPoint away(1, 1);
  move_pointer(viewport, away);
  settle();
  const int before = open.counter.paints;
  for (auto _ : state) {
    move_pointer(viewport, onLabel);
    repaint(state);
    if (visible_edges(open.plot) != n - 1)
      fail(state, "the hover did not leave the node's edges alone on screen");
    move_pointer(viewport, away);
    repaint(state);
  }
  if (visible_edges(open.plot) != open.plot->edges().size())
    fail(state, "leaving the label did not show every edge again");
  note_scale(state, open, before);
  open.destroy();
}

void BM_span_step(benchmark::State &state) {
  OpenPlot open(full_study(static_cast<int>(state.range(0))));
  const int before = open.counter.paints;
  int lower = 250;
  for (auto _ : state) {
    lower = lower == 250 ? 260 : 250; // a page step of the 0..1000 slider
    open.window->displayRangeChanged(lower, 750);
    repaint(state);
  }
  note_scale(state, open, before);
  open.destroy();
}

// Registers every case at the given sizes. Plots of 200 regions and more take seconds per
// iteration on a slow plot: those run once per repetition. The cold open always runs once: a
// second iteration, or the runs that choose the iteration count, would no longer be cold.
void register_cases(const std::vector<int> &sizes, bool once) {
  const auto finish = [once](benchmark::internal::Benchmark *b, int n, bool cold) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (once || n >= 200 || cold)
      b->Iterations(1);
  };
  struct Case {
    const char *name;
    void (*run)(benchmark::State &);
    const char *second; // name of the second argument, or null
  };
  const Case cases[] = {
      {"BM_painter", BM_painter, nullptr},           {"BM_open", BM_open, nullptr},
      {"BM_open_cold", BM_open_cold, nullptr},       {"BM_replot", BM_replot, nullptr},
      {"BM_edge_hover", BM_edge_hover, nullptr},     {"BM_first_hover", BM_first_hover, "idle"},
      {"BM_quiet_move", BM_quiet_move, "on_edge"},   {"BM_destroy", BM_destroy, nullptr},
      {"BM_label_hover", BM_label_hover, "painted"}, {"BM_span_step", BM_span_step, "painted"}};
  for (const Case &c : cases)
    for (int n : sizes) {
      const bool cold = c.run == BM_open_cold;
      if (!c.second) {
        finish(benchmark::RegisterBenchmark(c.name, c.run)->Arg(n)->ArgName("n"), n, cold);
        continue;
      }
      for (int second : {0, 1})
        finish(benchmark::RegisterBenchmark(c.name, c.run)->Args({n, second})->ArgNames({"n", c.second}), n,
               cold);
    }
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  bool check = false;
  int kept = 1;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--check") == 0)
      check = true;
    else
      argv[kept++] = argv[a];
  }
  argc = kept;
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  if (check) {
    QString why;
    if (!reference_matches_plot(16, &why)) {
      qWarning("bench_circularplot: the painter does not paint the plot's curves: %s", qPrintable(why));
      return 1;
    }
    register_cases({16}, true);
  } else {
    register_cases({100, 200, 300, 400}, false);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
