// Circular plot under the real pointer. After sequences of what a user does to the plot (the
// display range, hovering edges and labels, widths, colours, new plots), every edge on screen
// answers the pointer where it is drawn, and no hidden edge does. The test reads only what the
// widget shows of its edges: their series (weight, end nodes, points, pen, visibility), the
// node series' geometry, the labels and the weight read-out; the pointer moves through the
// window system, as a mouse would.

#include <QtTest>

#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "circularplotwidget.h"
#include "colormap.h"
#include "mygraphicssimpletextitem.h"

using namespace QtCharts;

namespace {

constexpr int kSide = 900;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// No other edge may pass this close (view pixels) to the point where an edge is probed: half
// the widest pen (10 px), and room for what the curve below and the one drawn may differ.
constexpr double kClearance = 9.0;
// A corner of the view, far from every edge and label.
const QPoint kAway(3, 3);

const QColor kDefaultColour(0, 0, 0, 30);
const QColor kFadedColour(0, 0, 0, 10);
const QColor kHighlightColour(Qt::blue);
const QColor kTreeColour(Qt::red);

// ---------------------------------------------------------------------------------------------
// Where the edges lie on screen.

// A point of the chart's value range (the range of the nodes) in the view's pixels.
QPointF toView(const CircularPlotWidget &w, const QPointF &value) {
  const QPointF inChart = w.chart()->mapToPosition(value, w.nodeSeries());
  return w.viewportTransform().map(w.chart()->mapToScene(inChart));
}

// The spline through three points that the chart draws for an edge: two cubic pieces with
// continuous slope and curvature, and no curvature at either end. Affine maps commute with it,
// so it can be built from points already in view pixels.
QPolygonF spline(const QPointF &p0, const QPointF &p1, const QPointF &p2) {
  constexpr int kSteps = 64;
  const QPointF bend = (p0 - 2.0 * p1 + p2) * 1.5; // second derivative at the middle point
  QPolygonF out;
  const QPointF ends[2][2] = {{p0, p1}, {p1, p2}};
  const QPointF curvature[2][2] = {{QPointF(), bend}, {bend, QPointF()}};
  for (int piece = 0; piece < 2; ++piece)
    for (int k = piece == 0 ? 0 : 1; k <= kSteps; ++k) {
      const double t = double(k) / kSteps, s = 1.0 - t;
      out << s * ends[piece][0] + t * ends[piece][1] +
                 ((s * s * s - s) * curvature[piece][0] + (t * t * t - t) * curvature[piece][1]) / 6.0;
    }
  return out;
}

double distance(const QPointF &p, const QPolygonF &line) {
  double best = kInfinity;
  for (int k = 0; k + 1 < line.size(); ++k) {
    const QPointF a = line[k], d = line[k + 1] - a;
    const double length2 = QPointF::dotProduct(d, d);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF off = p - (a + t * d);
    best = std::min(best, std::hypot(off.x(), off.y()));
  }
  return best;
}

// Each edge of the current plot, in edge-list order: the pixel at its bend point, which every
// spline through the edge's three points passes, and its whole curve.
struct EdgeGeometry {
  QVector<QPoint> probe;
  QVector<QPolygonF> curve;
};

// The pixel next to the bend point that lies nearest the curve: pointer positions are whole
// pixels, and the thinnest pens used reach only 1.5 px to either side.
QPoint probeOf(const QPointF &bend, const QPolygonF &curve) {
  const QPoint centre = bend.toPoint();
  QPoint best = centre;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint p = centre + QPoint(dx, dy);
      if (distance(p, curve) < distance(best, curve))
        best = p;
    }
  return best;
}

EdgeGeometry geometryOf(const CircularPlotWidget &w) {
  EdgeGeometry g;
  for (QSplineSeries *s : w.edges()) {
    const QVector<QPointF> p = s->pointsVector();
    if (p.size() != 3)
      return EdgeGeometry();
    g.curve << spline(toView(w, p[0]), toView(w, p[1]), toView(w, p[2]));
    g.probe << probeOf(toView(w, p[1]), g.curve.last());
  }
  return g;
}

// Why the pointer could not tell the edges apart, or empty: another edge passes near an edge's
// probe. A fault of the fixture, not of the plot.
QString crowding(const EdgeGeometry &g) {
  for (int e = 0; e < g.probe.size(); ++e)
    for (int f = 0; f < g.curve.size(); ++f)
      if (f != e && distance(g.probe[e], g.curve[f]) < kClearance)
        return QString("edge %1 passes %2 px from the probe of edge %3")
            .arg(f)
            .arg(distance(g.probe[e], g.curve[f]))
            .arg(e);
  return QString();
}

// ---------------------------------------------------------------------------------------------
// What the plot should show, kept beside it as the steps are applied.

struct Expected {
  double low = -kInfinity; // display range, strict at both ends
  double high = kInfinity;
  int label = -1; // the node whose label is under the pointer
  float multiplier = 5.0f;
  bool useWeights = true;
  float fixedThickness = 1.0f;
  bool colorize = false;
  // The jet colours lie on the current edges: a new plot draws in the default colour until
  // the option is applied again, or a hover's end applies it.
  bool jetOnEdges = false;
  // A width option was set since the plot. A new plot draws without weights at width 1, and
  // applies the fixed thickness only when a width option is set again.
  bool widthsApplied = false;
};

double weightOf(const QSplineSeries *s) { return s->property("value").toDouble(); }
bool isTreeEdge(const QSplineSeries *s) { return s->property("mst_sig").toBool(); }
bool touches(const QSplineSeries *s, int node) {
  return s->property("emitting-from").toInt() == node || s->property("emitting-to").toInt() == node;
}

bool inRange(const Expected &x, const QSplineSeries *s) {
  const double v = weightOf(s);
  return x.low < v && v < x.high;
}

bool shouldShow(const Expected &x, const QSplineSeries *s) {
  return inRange(x, s) && (x.label < 0 || touches(s, x.label));
}

// The width an edge is given, before it is made a whole number of pixels.
double edgeWidth(const Expected &x, const QSplineSeries *s) {
  return x.useWeights || !x.widthsApplied ? weightOf(s) * double(x.multiplier) : double(x.fixedThickness);
}

int expectedWidth(const Expected &x, const QSplineSeries *s) {
  return x.useWeights || x.widthsApplied ? int(edgeWidth(x, s)) : 1;
}

// The blue pen of a hovered edge takes the edge's width read as a float, which can round up to
// the next whole pixel.
int expectedHighlightWidth(const Expected &x, const QSplineSeries *s) {
  return isTreeEdge(s) ? expectedWidth(x, s) : int(float(edgeWidth(x, s)));
}

QColor expectedColour(const Expected &x, const QSplineSeries *s) {
  if (isTreeEdge(s))
    return kTreeColour;
  return x.jetOnEdges ? Colormap::jet(float(weightOf(s))) : kDefaultColour;
}

QString edgeName(const QSplineSeries *s) {
  return QString("edge %1-%2 (%3)")
      .arg(s->property("emitting-to").toInt())
      .arg(s->property("emitting-from").toInt())
      .arg(weightOf(s));
}

QString colourName(const QColor &c) { return c.name(QColor::HexArgb); }

// Each edge is shown exactly when the display range and the hovered label let it.
QString checkVisibility(const CircularPlotWidget &w, const Expected &x) {
  for (QSplineSeries *s : w.edges())
    if (s->isVisible() != shouldShow(x, s))
      return QString("%1 is %2").arg(edgeName(s), s->isVisible() ? "shown" : "hidden");
  return QString();
}

// Nothing is highlighted: the read-out is hidden and every edge has its pen of the options.
QString checkAtRest(const CircularPlotWidget &w, const Expected &x) {
  if (w.infoText()->isVisible())
    return QString("the read-out shows %1").arg(w.infoText()->text());
  for (QSplineSeries *s : w.edges()) {
    const QPen pen = s->pen();
    if (pen.color() != expectedColour(x, s) || pen.width() != expectedWidth(x, s))
      return QString("%1 has pen %2 width %3, not %4 width %5")
          .arg(edgeName(s), colourName(pen.color()))
          .arg(pen.width())
          .arg(colourName(expectedColour(x, s)))
          .arg(expectedWidth(x, s));
  }
  return QString();
}

// What the last paint left in the window (the offscreen platform reads back its backing store).
QImage onScreen(const QWidget &w) {
  return QGuiApplication::primaryScreen()->grabWindow(w.window()->winId()).toImage();
}

// `hovered` is highlighted: its weight in the read-out, drawn blue (a tree edge stays red) at
// the width of the options, and every other ordinary edge faded; on screen under the pointer
// at `at` too, unless `at` lies outside the view.
QString checkHighlighted(const CircularPlotWidget &w, const Expected &x, const QSplineSeries *hovered,
                         const QPoint &at) {
  const QString weight = QString::number(weightOf(hovered), 'g', 6);
  if (!w.infoText()->isVisible() || w.infoText()->text() != weight) {
    // What is drawn there tells an edge that stopped answering from one that is not drawn.
    const QString drawn =
        at.x() < 0
            ? QString()
            : ", drawn " + QColor(onScreen(w).pixel(w.viewport()->mapTo(w.window(), at))).name() + " there";
    return QString("%1 under the pointer: the read-out %2 \"%3\"%4")
        .arg(edgeName(hovered), w.infoText()->isVisible() ? "shows" : "is hidden", w.infoText()->text(),
             drawn);
  }
  const QColor colour = isTreeEdge(hovered) ? kTreeColour : kHighlightColour;
  if (hovered->pen().color() != colour || hovered->pen().width() != expectedHighlightWidth(x, hovered))
    return QString("%1 under the pointer has pen %2 width %3")
        .arg(edgeName(hovered), colourName(hovered->pen().color()))
        .arg(hovered->pen().width());
  for (QSplineSeries *s : w.edges()) {
    if (s == hovered || isTreeEdge(s))
      continue;
    if (s->pen().color() != kFadedColour)
      return QString("%1 under the pointer leaves %2 in %3")
          .arg(edgeName(hovered), edgeName(s), colourName(s->pen().color()));
  }
  if (at.x() < 0)
    return QString();
  const QRgb pixel = onScreen(w).pixel(w.viewport()->mapTo(w.window(), at));
  const int main = isTreeEdge(hovered) ? qRed(pixel) : qBlue(pixel);
  const int others =
      isTreeEdge(hovered) ? std::max(qGreen(pixel), qBlue(pixel)) : std::max(qRed(pixel), qGreen(pixel));
  if (main < 180 || main - others < 100)
    return QString("%1 under the pointer is drawn %2 there").arg(edgeName(hovered), QColor(pixel).name());
  return QString();
}

// ---------------------------------------------------------------------------------------------
// The plot, the pointer and the steps.

// A matrix to plot, with its tree (empty: none).
struct PlotInput {
  Eigen::MatrixXf matrix;
  Eigen::MatrixXi tree;
};

QStringList names(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i)
    out << QString("R%1").arg(i);
  return out;
}

// Delivers what the last change posted: the scene's dirty items, then the view's repaint.
void settle() {
  for (int k = 0; k < 4; ++k)
    QCoreApplication::processEvents();
}

class Session {
public:
  Session(CircularPlotWidget &w, QVector<PlotInput> studies) : m_w(w), m_studies(std::move(studies)) {}

  const Expected &expected() const { return m_x; }
  const QString &steps() const { return m_steps; }

  // Applies one step, written as the table rows write it; the reason it went wrong, or empty.
  QString apply(const QString &step) {
    m_steps += (m_steps.isEmpty() ? "" : "; ") + step;
    const QStringList word = step.split(' ');
    const QString what = word[0];
    const double a = word.size() > 1 ? word[1].toDouble() : 0.0;
    const double b = word.size() > 2 ? word[2].toDouble() : 0.0;
    if (what == "plot")
      return plot(int(a));
    if (what == "range") {
      // As the window does for the dialog's span slider, which runs from 0 to 1000.
      m_w.filterWeights(a / 1000.0, b / 1000.0);
      m_w.update();
      m_x.low = a / 1000.0;
      m_x.high = b / 1000.0;
      return QString();
    }
    if (what == "hover")
      return hoverShown(int(a));
    if (what == "hover-hidden")
      return hoverHidden(int(a));
    if (what == "multiplier") {
      m_w.setThicknessMultiplier(a);
      m_x.multiplier = float(a);
      m_x.widthsApplied = true;
      return QString();
    }
    if (what == "colours") {
      const bool on = word.value(1) == "on";
      m_w.toggleColorizeEdges(on);
      m_x.colorize = m_x.jetOnEdges = on;
      return QString();
    }
    if (what == "fixed") {
      m_w.setFixedThickness(float(a));
      m_w.setUseWeights(false);
      m_x.fixedThickness = float(a);
      m_x.useWeights = false;
      m_x.widthsApplied = true;
      return QString();
    }
    if (what == "weights") {
      m_w.setUseWeights(true);
      m_x.useWeights = true;
      m_x.widthsApplied = true;
      return QString();
    }
    if (what == "label")
      return hoverLabel(int(a), false);
    if (what == "label-edge")
      return hoverLabel(int(a), true);
    return "unknown step " + step;
  }

  // Whether the plot repaints as the steps go and highlights are looked for on screen too.
  // Without, it repaints only after each new plot, and the pointer's answers are read from the
  // edges alone: a repaint per pointer move would cost most of the test's time.
  void setPainting(bool on) {
    m_painting = on;
    m_w.setUpdatesEnabled(on);
  }

  // Points at every edge in turn: a shown edge must highlight under the pointer and a hidden
  // one must leave the plot at rest. With `leaveEach` the pointer leaves after each edge and
  // the plot must rest again; otherwise it goes straight from edge to edge and leaves at the end.
  QString sweep(bool leaveEach) {
    QString why = checkVisibility(m_w, m_x);
    for (int e = 0; why.isEmpty() && e < m_w.edges().size(); ++e) {
      why = m_w.edges()[e]->isVisible() ? pointAtShown(e) : pointAtHidden(e);
      if (why.isEmpty() && leaveEach)
        why = leave();
    }
    return why.isEmpty() ? leave() : why;
  }

private:
  QString plot(int k) {
    const PlotInput &study = m_studies.value(k);
    QVariantHash data{{"slice", 0}};
    data["mst"] =
        QVariant::fromValue(std::vector<int>(study.tree.data(), study.tree.data() + study.tree.size()));
    QStringList labels = names(int(study.matrix.rows()));
    m_w.setLabels(labels);
    m_w.plotMatrix(study.matrix, Protocol::Condition::Type(0), data);
    m_w.setUpdatesEnabled(true);
    settle();
    m_w.setUpdatesEnabled(m_painting);
    // New edges are all shown and drawn in the default colour.
    m_x.low = -kInfinity;
    m_x.high = kInfinity;
    m_x.jetOnEdges = false;
    m_x.widthsApplied = false;
    m_onEdge = false;
    m_geometry = geometryOf(m_w);
    if (m_geometry.probe.size() != m_w.edges().size())
      return "an edge without three points";
    const QString crowded = crowding(m_geometry);
    if (!crowded.isEmpty())
      return "fixture too dense: " + crowded;
    return leave();
  }

  void pointTo(const QPoint &at) {
    QTest::mouseMove(m_w.viewport(), at);
    settle();
    // The end of an edge's hover applies the colour option again.
    if (m_onEdge && m_x.colorize)
      m_x.jetOnEdges = true;
    m_onEdge = false;
  }

  // The pointer leaves for the dialog's controls, say.
  QString leave() {
    pointTo(kAway);
    return checkAtRest(m_w, m_x);
  }

  QString pointAtShown(int e) {
    pointTo(m_geometry.probe[e]);
    m_onEdge = true;
    return checkHighlighted(m_w, m_x, m_w.edges()[e], m_painting ? m_geometry.probe[e] : QPoint(-1, -1));
  }

  QString pointAtHidden(int e) {
    pointTo(m_geometry.probe[e]);
    const QString why = checkAtRest(m_w, m_x);
    return why.isEmpty() ? why
                         : QString("hidden %1 under the pointer: %2").arg(edgeName(m_w.edges()[e]), why);
  }

  // Edge-list positions of the shown (or hidden) edges, heaviest first.
  QVector<int> edgesShown(bool shown, int node = -1) const {
    QVector<int> out;
    for (int e = m_w.edges().size() - 1; e >= 0; --e)
      if (m_w.edges()[e]->isVisible() == shown && (node < 0 || touches(m_w.edges()[e], node)))
        out << e;
    return out;
  }

  QString hoverShown(int rank) {
    const QVector<int> shown = edgesShown(true);
    if (shown.isEmpty())
      return QString();
    const QString why = pointAtShown(shown[std::min(rank, int(shown.size()) - 1)]);
    return why.isEmpty() ? leave() : why;
  }

  QString hoverHidden(int rank) {
    const QVector<int> hidden = edgesShown(false);
    if (hidden.isEmpty())
      return QString();
    const QString why = pointAtHidden(hidden[std::min(rank, int(hidden.size()) - 1)]);
    return why.isEmpty() ? leave() : why;
  }

  // The pointer on the label of `node`: only its edges stay on screen. With `thenEdge` it goes
  // on from the label straight to the heaviest of them.
  QString hoverLabel(int node, bool thenEdge) {
    MyGraphicsSimpleTextItem *label = nullptr;
    for (MyGraphicsSimpleTextItem *item : m_w.labelItems())
      if (item->property("index").toInt() == node)
        label = item;
    if (!label)
      return QString("no label for node %1").arg(node);
    const QPoint on = m_w.mapFromScene(label->mapToScene(label->boundingRect().center()));
    pointTo(on);
    m_x.label = node;
    QString why = checkVisibility(m_w, m_x);
    if (why.isEmpty() && thenEdge) {
      const QVector<int> own = edgesShown(true, node);
      if (!own.isEmpty()) {
        m_x.label = -1;
        why = pointAtShown(own.first());
        if (why.isEmpty())
          why = checkVisibility(m_w, m_x);
      }
    }
    m_x.label = -1;
    if (why.isEmpty())
      why = leave();
    if (why.isEmpty())
      why = checkVisibility(m_w, m_x);
    return why.isEmpty() ? why : QString("label %1: %2").arg(node).arg(why);
  }

  CircularPlotWidget &m_w;
  QVector<PlotInput> m_studies;
  Expected m_x;
  EdgeGeometry m_geometry;
  QString m_steps;
  bool m_painting = true;
  bool m_onEdge = false; // the pointer rests on a shown edge
};

void showAt(CircularPlotWidget &w) {
  w.resize(kSide, kSide);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// ---------------------------------------------------------------------------------------------
// Fixtures.

// Ten regions, eight chords whose middles lie well apart from every other chord: three heavy
// (above 0.8), three middling, two light. Every weight gives pens of at least 3 px at the
// multipliers used.
Eigen::MatrixXf sparse10() {
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(10, 10);
  const struct {
    int i, j;
    float w;
  } edges[] = {{0, 2, 0.91f}, {1, 4, 0.66f}, {3, 6, 0.84f}, {5, 8, 0.72f},
               {7, 9, 0.63f}, {2, 5, 0.78f}, {0, 7, 0.95f}, {6, 9, 0.69f}};
  for (const auto &e : edges)
    m(e.i, e.j) = m(e.j, e.i) = e.w;
  return m;
}

// sparse10 with the chords 0-2 and 5-8 in the tree.
Eigen::MatrixXi sparse10Tree() {
  Eigen::MatrixXi t = Eigen::MatrixXi::Zero(10, 10);
  t(0, 2) = t(2, 0) = t(5, 8) = t(8, 5) = 1;
  return t;
}

QVector<PlotInput> tableStudies() { return {{sparse10(), Eigen::MatrixXi()}, {sparse10(), sparse10Tree()}}; }

// A random sparse study on n regions: chords taken in random order while each keeps clear of
// the others' probes, up to `count`; weights 0.60 ... 0.98, a few chords in a tree.
PlotInput randomStudy(const CircularPlotWidget &w, int n, int count, QRandomGenerator &random) {
  const QVector<QPointF> node = w.nodePositions();
  QVector<QPair<int, int>> pairs;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      pairs << qMakePair(i, j);
  std::shuffle(pairs.begin(), pairs.end(), random);
  PlotInput study{Eigen::MatrixXf::Zero(n, n), Eigen::MatrixXi::Zero(n, n)};
  EdgeGeometry taken;
  for (const auto &pair : qAsConst(pairs)) {
    if (taken.probe.size() == count)
      break;
    const QPointF mid = (node[pair.first] + node[pair.second]) * 0.5;
    const QPointF bendValue = mid + (QPointF(320, 330) - mid) * 0.5;
    const QPolygonF curve =
        spline(toView(w, node[pair.second]), toView(w, bendValue), toView(w, node[pair.first]));
    const QPoint probe = probeOf(toView(w, bendValue), curve);
    bool clear = true;
    for (int e = 0; clear && e < taken.probe.size(); ++e)
      clear = distance(probe, taken.curve[e]) >= kClearance + 1 &&
              distance(taken.probe[e], curve) >= kClearance + 1;
    if (!clear)
      continue;
    taken.probe << probe;
    taken.curve << curve;
    const float weight = 0.60f + 0.01f * float(random.bounded(39));
    study.matrix(pair.first, pair.second) = study.matrix(pair.second, pair.first) = weight;
    if (random.bounded(5) == 0)
      study.tree(pair.first, pair.second) = study.tree(pair.second, pair.first) = 1;
  }
  if (study.tree.isZero())
    study.tree.resize(0, 0);
  return study;
}

// One random step of a user. No new plot while the fixed thickness is used: it would draw its
// edges 1 px wide, too thin to point at reliably.
QString randomStep(QRandomGenerator &random, int studies, int n, const Expected &x) {
  const int kind = random.bounded(100);
  if (kind < 25) {
    if (random.bounded(4) == 0)
      return "range 0 1000";
    const int low = 500 + 10 * random.bounded(50);
    const int high = std::min(1000, low + 10 + 10 * random.bounded(50));
    return QString("range %1 %2").arg(low).arg(high);
  }
  if (kind < 50)
    return QString("hover %1").arg(random.bounded(3));
  if (kind < 55)
    return QString("hover-hidden %1").arg(random.bounded(3));
  if (kind < 65)
    return QString("multiplier %1").arg(QList<double>{5, 6.5, 8, 10}[random.bounded(4)]);
  if (kind < 75)
    return random.bounded(2) ? "colours on" : "colours off";
  if (kind < 78)
    return "fixed 3";
  if (kind < 81)
    return "weights";
  if (kind < 91)
    return QString("label %1").arg(random.bounded(n));
  if (kind < 95)
    return QString("label-edge %1").arg(random.bounded(n));
  if (!x.useWeights)
    return "weights";
  return QString("plot %1").arg(random.bounded(studies));
}

} // namespace

class TestCircularPlotPointer : public QObject {
  Q_OBJECT
private slots:
  void everyShownEdgeAnswersThePointer_data();
  void everyShownEdgeAnswersThePointer();
  void randomSequencesKeepEveryShownEdgeAnswering();
};

void TestCircularPlotPointer::everyShownEdgeAnswersThePointer_data() {
  // Plot 0 is sparse10, plot 1 the same with two tree edges. Ranges are the span slider's
  // thousandths; "hover k" points at the k-th heaviest shown edge and leaves it again.
  QTest::addColumn<QStringList>("steps");
  QTest::newRow("plotted") << QStringList{};
  QTest::newRow("narrow, hover a strong edge, multiplier, widen")
      << QStringList{"range 800 1000", "hover 0", "multiplier 8", "range 0 1000"};
  QTest::newRow("narrow, hover, widen") << QStringList{"range 800 1000", "hover 0", "range 0 1000"};
  QTest::newRow("narrow, multiplier, widen")
      << QStringList{"range 800 1000", "multiplier 10", "range 0 1000"};
  QTest::newRow("narrow, colours, widen") << QStringList{"range 700 1000", "colours on", "range 0 1000"};
  QTest::newRow("narrow, colours, hover, colours off, widen")
      << QStringList{"range 700 1000", "colours on", "hover 1", "colours off", "range 0 1000"};
  QTest::newRow("narrow step by step, hovering between") << QStringList{
      "range 650 1000", "hover 2", "range 750 1000", "hover 0", "range 850 1000", "hover 1", "range 0 1000"};
  QTest::newRow("range from below, hover, other range")
      << QStringList{"range 0 700", "hover 0", "multiplier 6.5", "range 750 1000"};
  QTest::newRow("narrow, fixed widths, hover, weights, widen")
      << QStringList{"range 800 1000", "fixed 3", "hover 0", "weights", "range 0 1000"};
  QTest::newRow("label hover while narrowed, widen")
      << QStringList{"range 750 1000", "label 4", "range 0 1000"};
  QTest::newRow("label hover, on to its edge, widen")
      << QStringList{"label 9", "label-edge 9", "range 700 1000", "label-edge 2", "range 0 1000"};
  QTest::newRow("hidden edge under the pointer, then widen")
      << QStringList{"range 800 1000", "hover-hidden 0", "hover 0", "range 0 1000"};
  QTest::newRow("nothing left shown, multiplier, widen")
      << QStringList{"range 990 1000", "hover-hidden 1", "multiplier 10", "range 0 1000"};
  QTest::newRow("narrow, hover, new plot")
      << QStringList{"range 800 1000", "hover 0", "multiplier 8", "plot 0"};
  QTest::newRow("fixed widths, new plot, multiplier, hover, weights")
      << QStringList{"fixed 3", "plot 0", "multiplier 8", "hover 0", "weights", "hover 1"};
  QTest::newRow("colours on, new plot, hover") << QStringList{"colours on", "plot 0", "hover 3"};
  QTest::newRow("tree plot: narrow, hover the tree edge, widen")
      << QStringList{"plot 1", "range 850 1000", "hover 1", "colours on", "range 0 1000"};
  QTest::newRow("ends narrowed") << QStringList{"range 700 900", "hover 0", "multiplier 6.5", "hover 1"};
}

void TestCircularPlotPointer::everyShownEdgeAnswersThePointer() {
  QFETCH(QStringList, steps);
  CircularPlotWidget w(nullptr);
  showAt(w);
  Session session(w, tableStudies());
  QString why = session.apply("plot 0");
  for (const QString &step : qAsConst(steps))
    if (why.isEmpty())
      why = session.apply(step);
  if (why.isEmpty())
    why = session.sweep(true);
  QVERIFY2(why.isEmpty(), qPrintable(session.steps() + ": " + why));
}

void TestCircularPlotPointer::randomSequencesKeepEveryShownEdgeAnswering() {
  // 150 sequences of 25 steps on 12 regions, each starting from a new plot at the default
  // options, then the sweep of every edge under the pointer. Every 15th sequence repaints
  // after each step and looks at the screen; the others repaint only after a new plot, so the
  // pointer's answers must not wait for a repaint.
  constexpr int kSequences = 150, kSteps = 25, kRegions = 12, kStudies = 6;
  QRandomGenerator random(20261215);
  CircularPlotWidget w(nullptr);
  showAt(w);
  QStringList labels = names(kRegions);
  w.setLabels(labels);
  w.plotMatrix(Eigen::MatrixXf::Zero(kRegions, kRegions));
  QVector<PlotInput> studies;
  for (int k = 0; k < kStudies; ++k)
    studies << randomStudy(w, kRegions, 5 + random.bounded(5), random);

  int failed = 0;
  QString first;
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    w.setThicknessMultiplier(5.0);
    w.setUseWeights(true);
    w.toggleColorizeEdges(false);
    Session session(w, studies);
    session.setPainting(sequence % 15 == 0);
    QString why = session.apply(QString("plot %1").arg(random.bounded(kStudies)));
    for (int k = 0; k < kSteps; ++k) {
      const QString step = randomStep(random, kStudies, kRegions, session.expected());
      if (why.isEmpty())
        why = session.apply(step);
    }
    if (why.isEmpty())
      why = session.sweep(false);
    if (!why.isEmpty() && failed++ == 0)
      first = QString("sequence %1: %2: %3").arg(sequence).arg(session.steps(), why);
  }
  QVERIFY2(
      failed == 0,
      qPrintable(QString("%1 of %2 sequences failed; the first, %3").arg(failed).arg(kSequences).arg(first)));
}

QTEST_MAIN(TestCircularPlotPointer)
#include "test_circularplot_pointer.moc"
