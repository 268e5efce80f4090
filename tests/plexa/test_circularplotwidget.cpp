// Circular plot widget: node and label geometry, edges from a matrix, the weight filter, hover
// highlighting driven by the series' own signals and by the pointer, the display options, and
// the canvas that draws the edges (against the chart drawing the same series, on screen).

#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <cmath>
#include <limits>

#include "circularplotwidget.h"
#include "colormap.h"
#include "edgecanvas.h"
#include "mygraphicssimpletextitem.h"
#include "screenshot.h"
#include "study_fixture.h"

using namespace QtCharts;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Weights 0.2 (0-1), 0 (0-2, no edge), 0.9 (1-2).
Eigen::MatrixXf study_3x3() { return symmetric(3, {0.2f, 0.0f, 0.9f}); }

// Star around node 0 plus one edge 2-3: weights 0-1 0.3, 0-2 0.6, 0-3 0.8, 2-3 0.5.
Eigen::MatrixXf star_4() { return symmetric(4, {0.3f, 0.6f, 0.8f, 0.0f, 0.0f, 0.5f}); }

QStringList names(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i)
    out << QString("R%1").arg(i);
  return out;
}

QSplineSeries *edgeBetween(const CircularPlotWidget &w, int i, int j) {
  for (QSplineSeries *s : w.edges())
    if (s->property("emitting-to").toInt() == i && s->property("emitting-from").toInt() == j)
      return s;
  return nullptr;
}

QVector<bool> visibility(const CircularPlotWidget &w) {
  QVector<bool> out;
  for (QSplineSeries *s : w.edges())
    out << s->isVisible();
  return out;
}

EdgeCanvas *canvasOf(const CircularPlotWidget &w) {
  for (QGraphicsItem *item : w.chart()->childItems())
    if (auto *canvas = dynamic_cast<EdgeCanvas *>(item))
      return canvas;
  return nullptr;
}

// Edges that the canvas draws otherwise than their series say: shown while the series is
// hidden or the other way round, with another pen than "pen", or not reached by the pointer
// at their bend point while shown (an edge drawn above may answer in its place).
int badlyDrawnEdges(const CircularPlotWidget &w) {
  const EdgeCanvas *canvas = canvasOf(w);
  if (!canvas || canvas->count() != w.edges().size())
    return -1;
  int bad = 0;
  for (int e = 0; e < w.edges().size(); ++e) {
    QSplineSeries *s = w.edges()[e];
    const int answer = canvas->edgeAt(w.chart()->mapToPosition(s->at(1)));
    bad += canvas->isEdgeVisible(e) != s->isVisible() || canvas->pen(e) != s->property("pen").value<QPen>() ||
           (s->isVisible() && answer < e);
  }
  return bad;
}

QVariant treeData(const Eigen::MatrixXi &tree) {
  QVariantHash data;
  data["slice"] = 0;
  data["mst"] = QVariant::fromValue(std::vector<int>(tree.data(), tree.data() + tree.size()));
  return data;
}

// Lets the chart draw the plot's edges: copies of the edge series, with their pens and
// visibility, added to the chart under the nodes, in place of the canvas. The reference for
// the canvas's drawing; called again after each change, it replaces the earlier copies.
void paintWithChart(CircularPlotWidget &w) {
  QChart *chart = w.chart();
  for (QAbstractSeries *series : chart->series()) {
    if (series->objectName() == "copy") {
      chart->removeSeries(series);
      delete series;
    }
  }
  canvasOf(w)->setVisible(false);
  chart->removeSeries(w.nodeSeries());
  auto addInRange = [chart](QXYSeries *series) {
    const QVector<QPointF> points = series->pointsVector();
    series->replace(QVector<QPointF>{{0.0, 0.0}, {640.0, 640.0}});
    chart->addSeries(series);
    series->replace(points);
  };
  for (QSplineSeries *edge : w.edges()) {
    auto *copy = new QSplineSeries();
    copy->setObjectName("copy");
    copy->replace(edge->pointsVector());
    copy->setPen(edge->pen());
    addInRange(copy);
    copy->setVisible(edge->isVisible());
  }
  addInRange(w.nodeSeries());
}

void showAt(CircularPlotWidget &w, int side) {
  w.resize(side, side);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Delivers what the last change posted: the scene's dirty items, then the view's repaint.
void settle() {
  for (int k = 0; k < 4; ++k)
    QCoreApplication::processEvents();
}

// What the last paint left in the window's backing store (the offscreen platform reads it
// back); grab() would paint anew and hide a repaint that never came.
QImage onScreen(const QWidget &w) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(w.window()->winId())
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

QImage grabbed(QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

int channelDistance(QRgb p, QRgb q) {
  return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                   std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
}

// The 3 x 3 pixels around (x, y) lie within 8 levels of each other.
bool flatAround(const QImage &image, int x, int y) {
  if (x == 0 || y == 0 || x + 1 == image.width() || y + 1 == image.height())
    return false;
  const QRgb centre = image.pixel(x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (channelDistance(centre, image.pixel(x + dx, y + dy)) > 8)
        return false;
  return true;
}

// How far a picture lies from its reference. `largest`: the largest difference of a channel.
// `inside`: pixels that differ inside an area rather than on an outline's rim, that is, off
// by more than 8 levels in the whole 3 x 3 patch around them, or off by more than 16 levels
// where either picture is flat around them (inside a stroke, or on the background).
struct PixelDifference {
  int largest = 0;
  int inside = 0;
};

PixelDifference difference(const QImage &a, const QImage &b) {
  if (a.size() != b.size() || a.isNull())
    return {256, std::max(a.width() * a.height(), 1)};
  PixelDifference d;
  const int width = a.width(), height = a.height();
  QVector<int> off(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      off[y * width + x] = channelDistance(a.pixel(x, y), b.pixel(x, y));
      d.largest = std::max(d.largest, off[y * width + x]);
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (off[y * width + x] <= 8)
        continue;
      bool patch = x > 0 && y > 0 && x + 1 < width && y + 1 < height;
      for (int dy = -1; patch && dy <= 1; ++dy)
        for (int dx = -1; patch && dx <= 1; ++dx)
          patch = off[(y + dy) * width + x + dx] > 8;
      d.inside += patch || (off[y * width + x] > 16 && (flatAround(a, x, y) || flatAround(b, x, y)));
    }
  return d;
}

QString describe(const PixelDifference &d) {
  return QString("largest %1, inside %2").arg(d.largest).arg(d.inside);
}

// Twelve nodes, weights spread over (0, 1) with a few pairs unconnected, and one NaN weight.
Eigen::MatrixXf study_12() {
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(12, 12);
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      m(i, j) = m(j, i) =
          (i * 7 + j * 5) % 11 == 0 ? 0.0f : 0.05f + 0.9f * float((i * 37 + j * 11) % 23) / 23.0f;
  m(3, 9) = m(9, 3) = kNaN;
  return m;
}

// study_12 with names and the tree edge 2-7.
void plotStudy12(CircularPlotWidget &w) {
  QStringList labels = names(12);
  w.setLabels(labels);
  Eigen::MatrixXi tree = Eigen::MatrixXi::Zero(12, 12);
  tree(2, 7) = tree(7, 2) = 1;
  w.plotMatrix(study_12(), Protocol::Condition::Type(0), treeData(tree));
}

MyGraphicsSimpleTextItem *labelOf(const CircularPlotWidget &w, int node) {
  for (MyGraphicsSimpleTextItem *label : w.labelItems())
    if (label->property("index").toInt() == node)
      return label;
  return nullptr;
}

// The heaviest edge on screen that turns blue under the pointer: shown, no tree edge, a weight.
QSplineSeries *heaviestShownEdge(const CircularPlotWidget &w) {
  for (int e = w.edges().size() - 1; e >= 0; --e) {
    QSplineSeries *s = w.edges()[e];
    if (s->isVisible() && !s->property("mst_sig").toBool() && !std::isnan(s->property("value").toDouble()))
      return s;
  }
  return nullptr;
}

void movePointer(QWidget *viewport, const QPoint &pos) {
  QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

} // namespace

class TestCircularPlotWidget : public QObject {
  Q_OBJECT
private slots:
  void nodeAndLabelGeometry_data();
  void nodeAndLabelGeometry();
  void emptyMatrixStillGetsAxes();
  void missingNamesGiveEmptyLabels();
  void edgesOfSmallStudy();
  void edgeWeightsThatNeedCare_data();
  void edgeWeightsThatNeedCare();
  void matrixNarrowerThanNodesNeverIndexesPast();
  void weightFilterIsStrict();
  void labelHoverLeavesOnlyItsNodesEdges();
  void edgeHoverFadesAndShowsWeight();
  void overlappingEdgeHoversRestoreEveryPen();
  void treeEdgesStayRed();
  void widthOptions();
  void colourOptionSurvivesWidthChange();
  void labelsOptionSurvivesResize();
  void nodeSizeLastsOnePlot();
  void atlasSizedStudyKeepsTheValueRange();
  void canvasPaintsWhatTheChartWould_data();
  void canvasPaintsWhatTheChartWould();
  void screenFollowsEveryChange();
  void pointingAtAnEdgeReachesIt();
  void otherDevicesGetTheExactCurves();
  void hiddenEdgesAnswerAgainAfterPenChanges_data();
  void hiddenEdgesAnswerAgainAfterPenChanges();
  void resizeEndsALabelHover();
  void pointerMovesRepaintOnlyWhatChanges();
  void firstHoverShowsWhatOnePaintWould_data();
  void firstHoverShowsWhatOnePaintWould();
};

void TestCircularPlotWidget::nodeAndLabelGeometry_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<QVector<QPointF>>("positions");
  QTest::addColumn<QVector<int>>("labelIndex");
  QTest::addColumn<QVector<double>>("rotation");
  QTest::addColumn<QVector<double>>("factor");

  QTest::newRow("n=1") << 1 << QVector<QPointF>{{533.3333129882812, 320.0000305175781}} << QVector<int>{0}
                       << QVector<double>{360.0038} << QVector<double>{1.25};
  QTest::newRow("n=4") << 4
                       << QVector<QPointF>{{320, 533.3333129882812},
                                           {106.66667175292969, 319.9999694824219},
                                           {320, 106.66667175292969},
                                           {533.3333129882812, 320.0000305175781}}
                       << QVector<int>{2, 1, 0, 3} << QVector<double>{270.0009, 360.0019, 450.0028, 360.0038}
                       << QVector<double>{2.0, 2.0, 2.0, 1.25};
}

void TestCircularPlotWidget::nodeAndLabelGeometry() {
  QFETCH(int, n);
  QFETCH(QVector<QPointF>, positions);
  QFETCH(QVector<int>, labelIndex);
  QFETCH(QVector<double>, rotation);
  QFETCH(QVector<double>, factor);

  CircularPlotWidget w(nullptr);
  QStringList labels = names(n);
  w.setLabels(labels);
  w.plotMatrix(Eigen::MatrixXf::Zero(n, n));

  QCOMPARE(w.nodePositions().size(), n);
  QCOMPARE(w.nodeSeries()->count(), n);
  QCOMPARE(w.labelItems().size(), n);
  if (n == 1)
    QCOMPARE(w.nodeAngles()[0], 6.2831854820251465);
  const QPointF chartCentre(330, 330);
  for (int i = 0; i < n; ++i) {
    const QPointF p = w.nodePositions()[i];
    // Node coordinates are floats: the tolerance lies below the float spacing near these values
    // (7.6e-6 at 106, 6.1e-5 at 533), so a coordinate left in double precision fails.
    QVERIFY2(std::abs(p.x() - positions[i].x()) < 1e-6 && std::abs(p.y() - positions[i].y()) < 1e-6,
             qPrintable(QString("node %1 at (%2, %3)").arg(i).arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17)));
    QCOMPARE(double(float(p.x())), p.x());
    QCOMPARE(double(float(p.y())), p.y());
    QCOMPARE(w.nodeSeries()->at(i), p);

    MyGraphicsSimpleTextItem *label = w.labelItems()[i];
    QCOMPARE(label->property("index").toInt(), labelIndex[i]);
    QCOMPARE(label->toPlainText(), labels[labelIndex[i]]);
    QVERIFY2(std::abs(label->rotation() - rotation[i]) < 1e-3,
             qPrintable(QString::number(label->rotation())));
    QVERIFY(label->isVisible());
    // The label's origin lies 60 x A units from its node, away from the chart's centre.
    const QPointF offset = label->pos() - p;
    const QPointF inward = chartCentre - p;
    QVERIFY(std::abs(std::hypot(offset.x(), offset.y()) - 60.0 * factor[i]) < 1e-3);
    QVERIFY(offset.x() * inward.x() + offset.y() * inward.y() < 0);
  }
  QVERIFY(w.edges().isEmpty());
}

void TestCircularPlotWidget::emptyMatrixStillGetsAxes() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(study_3x3());
  w.plotMatrix(Eigen::MatrixXf());
  QVERIFY(w.nodePositions().isEmpty());
  QVERIFY(w.edges().isEmpty());
  QVERIFY(w.labelItems().isEmpty());
  QCOMPARE(w.nodeSeries()->count(), 0);
  QCOMPARE(w.chart()->axes().size(), 1);
  QCOMPARE(w.chart()->series().size(), 1);
}

void TestCircularPlotWidget::missingNamesGiveEmptyLabels() {
  CircularPlotWidget w(nullptr);
  QStringList two = {"A", "B"};
  w.setLabels(two);
  w.plotMatrix(Eigen::MatrixXf::Zero(4, 4));
  QStringList shown;
  for (auto *label : w.labelItems())
    shown << QString("%1=%2").arg(label->property("index").toInt()).arg(label->toPlainText());
  QCOMPARE(shown, (QStringList{"2=", "1=B", "0=A", "3="}));
}

void TestCircularPlotWidget::edgesOfSmallStudy() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(study_3x3());

  QCOMPARE(w.edges().size(), 2); // the 0 weight gives no edge
  QSplineSeries *light = w.edges()[0];
  QSplineSeries *heavy = w.edges()[1];
  QCOMPARE(light->property("value").toDouble(), double(0.2f));
  QCOMPARE(heavy->property("value").toDouble(), double(0.9f));
  QCOMPARE(light->property("index").toInt(), 0);
  QCOMPARE(heavy->property("index").toInt(), 1);
  QCOMPARE(heavy->property("emitting-from").toInt(), 2);
  QCOMPARE(heavy->property("emitting-to").toInt(), 1);
  QCOMPARE(light->pen().width(), 1); // int(5 x 0.2)
  QCOMPARE(heavy->pen().width(), 4); // int(5 x 0.9)
  QCOMPARE(heavy->pen().color(), QColor(0, 0, 0, 30));
  QCOMPARE(heavy->property("cmap-color").value<QColor>(), Colormap::jet(0.9f));
  QVERIFY(!heavy->property("mst_sig").isValid());

  // The chart holds the nodes only; the edges are drawn by the canvas, in edge-list order, so
  // that the heavier edge lies on top where both pass.
  QCOMPARE(w.chart()->series(), (QList<QAbstractSeries *>{w.nodeSeries()}));
  QVERIFY(!light->chart() && !heavy->chart());
  QCOMPARE(canvasOf(w)->count(), 2);
  QCOMPARE(badlyDrawnEdges(w), 0);

  // Spline from node j through a bend point towards (320, 330) to node i.
  const QPointF p1 = w.nodePositions()[1], p2 = w.nodePositions()[2];
  const QPointF mid = (p1 + p2) * 0.5;
  QCOMPARE(heavy->count(), 3);
  QCOMPARE(heavy->at(0), p2);
  QCOMPARE(heavy->at(1), mid + (QPointF(320, 330) - mid) * 0.5);
  QCOMPARE(heavy->at(2), p1);
}

void TestCircularPlotWidget::edgeWeightsThatNeedCare_data() {
  // Widths at the default multiplier 5 and at 10, the largest the dialog offers. No pen is wider
  // than 10, the widest a weight of 1 gets from the dialog's controls.
  QTest::addColumn<float>("weight");
  QTest::addColumn<bool>("edge");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("widestWidth");
  QTest::newRow("zero") << 0.0f << false << 0 << 0;
  QTest::newRow("negative zero") << -0.0f << false << 0 << 0;
  QTest::newRow("tiny") << 1e-9f << true << 0 << 0;
  QTest::newRow("NaN") << kNaN << true << 0 << 0;
  QTest::newRow("negative") << -0.4f << true << 0 << 0;
  QTest::newRow("one") << 1.0f << true << 5 << 10;
  QTest::newRow("beyond one") << 1.5f << true << 7 << 10;
  QTest::newRow("huge") << 1e30f << true << 10 << 10;
  QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << true << 10 << 10;
}

void TestCircularPlotWidget::edgeWeightsThatNeedCare() {
  QFETCH(float, weight);
  QFETCH(bool, edge);
  QFETCH(int, width);
  QFETCH(int, widestWidth);
  CircularPlotWidget w(nullptr);
  w.plotMatrix(symmetric(3, {weight, 0.5f, 0.0f}));
  QSplineSeries *s = edgeBetween(w, 0, 1);
  QCOMPARE(s != nullptr, edge);
  if (!s)
    return;
  QCOMPARE(s->pen().width(), width);
  w.setThicknessMultiplier(10.0);
  QCOMPARE(s->pen().width(), widestWidth);
  // The blue highlight of a hovered edge is no wider either (NaN edges do not react).
  emit s->hovered(QPointF(), true);
  QCOMPARE(s->pen().width(), widestWidth);
  emit s->hovered(QPointF(), false);
  // NaN sorts first, so the order of the edge list stays well defined.
  QCOMPARE(w.edges().first() == s, std::isnan(weight) || weight < 0.5f);
}

void TestCircularPlotWidget::matrixNarrowerThanNodesNeverIndexesPast() {
  Eigen::MatrixXf m(3, 2);
  m << 0, 0.4f, 0.4f, 0, 0.7f, 0.7f;
  CircularPlotWidget w(nullptr);
  w.plotMatrix(m);
  QCOMPARE(w.nodePositions().size(), 3);
  QCOMPARE(w.edges().size(), 1);
  QVERIFY(edgeBetween(w, 0, 1));
}

void TestCircularPlotWidget::weightFilterIsStrict() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(symmetric(4, {0.25f, 0.5f, 0.75f, 0.999f, 1.0f, kNaN}));
  auto shown = [&](double low, double high) {
    w.filterWeights(low, high);
    QStringList out;
    for (QSplineSeries *s : w.edges()) {
      if (s->property("filtered-out").toBool() == s->isVisible())
        out << "inconsistent";
      if (s->isVisible())
        out << QString::number(s->property("value").toFloat());
    }
    out.sort();
    return out;
  };
  QCOMPARE(shown(0.25, 0.75), (QStringList{"0.5", "nan"}));
  QCOMPARE(badlyDrawnEdges(w), 0);
  QCOMPARE(shown(0.0, 1.0), (QStringList{"0.25", "0.5", "0.75", "0.999", "nan"}));
  // A new plot starts unfiltered.
  w.plotMatrix(symmetric(3, {0.1f, 0.2f, 0.3f}));
  QCOMPARE(visibility(w), (QVector<bool>{true, true, true}));
}

void TestCircularPlotWidget::labelHoverLeavesOnlyItsNodesEdges() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(star_4());
  w.filterWeights(0.4, 1.0); // hides 0-1 (0.3)
  MyGraphicsSimpleTextItem *label3 = labelOf(w, 3);
  QVERIFY(label3);

  emit label3->hovering(true);
  QVERIFY(!edgeBetween(w, 0, 1)->isVisible()); // filtered, and stays so
  QVERIFY(!edgeBetween(w, 0, 2)->isVisible());
  QVERIFY(edgeBetween(w, 0, 3)->isVisible());
  QVERIFY(edgeBetween(w, 2, 3)->isVisible());
  QCOMPARE(badlyDrawnEdges(w), 0);

  emit label3->hovering(false);
  QVERIFY(!edgeBetween(w, 0, 1)->isVisible());
  QVERIFY(edgeBetween(w, 0, 2)->isVisible());
  QVERIFY(edgeBetween(w, 0, 3)->isVisible());
  QCOMPARE(badlyDrawnEdges(w), 0);

  // A call that does not come from a label changes nothing.
  w.hoveringLabel(true);
  QVERIFY(edgeBetween(w, 0, 2)->isVisible());
}

void TestCircularPlotWidget::edgeHoverFadesAndShowsWeight() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(star_4());
  QSplineSeries *hovered = edgeBetween(w, 0, 2);
  QSplineSeries *other = edgeBetween(w, 0, 3);
  const QPen otherPen = other->pen();

  emit hovered->hovered(QPointF(), true);
  QCOMPARE(hovered->pen().color(), QColor(Qt::blue));
  QCOMPARE(hovered->pen().width(), 3); // int(0.6 x 5)
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 10));
  QCOMPARE(other->pen().width(), otherPen.width());
  QVERIFY(w.infoText()->isVisible());
  QCOMPARE(w.infoText()->text(), QString("0.6"));
  QCOMPARE(w.infoText()->pos(), w.chart()->mapToPosition(hovered->at(1)));

  emit hovered->hovered(QPointF(), false);
  QVERIFY(!w.infoText()->isVisible());
  for (QSplineSeries *s : w.edges())
    QCOMPARE(s->pen().color(), QColor(0, 0, 0, 30));
  QCOMPARE(hovered->pen().width(), 3);

  // An edge that the filter hides while hovered ends the fading at once, and its late leave
  // changes nothing.
  emit hovered->hovered(QPointF(), true);
  w.filterWeights(0.7, 1.0);
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
  QVERIFY(!w.infoText()->isVisible());
  emit hovered->hovered(QPointF(), false);
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
  QVERIFY(!w.infoText()->isVisible());

  // Hidden and NaN edges do not react.
  w.filterWeights(0.7, 1.0);
  emit hovered->hovered(QPointF(), true);
  QVERIFY(!w.infoText()->isVisible());
  w.plotMatrix(symmetric(3, {kNaN, 0.5f, 0.0f}));
  emit edgeBetween(w, 0, 1)->hovered(QPointF(), true);
  QVERIFY(!w.infoText()->isVisible());
  QCOMPARE(edgeBetween(w, 0, 2)->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::overlappingEdgeHoversRestoreEveryPen() {
  // The pointer can enter a crossing edge before it has left the first one.
  CircularPlotWidget w(nullptr);
  w.plotMatrix(star_4());
  w.toggleColorizeEdges(true);
  QSplineSeries *first = edgeBetween(w, 0, 2);
  QSplineSeries *second = edgeBetween(w, 0, 3);
  emit first->hovered(QPointF(), true);
  emit second->hovered(QPointF(), true);
  QCOMPARE(first->pen().color(), QColor(0, 0, 0, 10));
  QCOMPARE(second->pen().color(), QColor(Qt::blue));
  emit first->hovered(QPointF(), false);
  emit second->hovered(QPointF(), false);
  for (QSplineSeries *s : w.edges()) {
    QCOMPARE(s->pen().color(), s->property("cmap-color").value<QColor>());
    QCOMPARE(s->pen().width(), int(s->property("value").toDouble() * 5));
  }
}

void TestCircularPlotWidget::treeEdgesStayRed() {
  Eigen::MatrixXi tree = Eigen::MatrixXi::Zero(3, 3); // smaller than the 4 nodes
  tree(0, 2) = tree(2, 0) = 1;
  CircularPlotWidget w(nullptr);
  w.plotMatrix(star_4(), Protocol::Condition::Type(0), treeData(tree));
  QSplineSeries *treeEdge = edgeBetween(w, 0, 2);
  QVERIFY(treeEdge->property("mst_sig").toBool());
  QCOMPARE(treeEdge->pen().color(), QColor(Qt::red));
  QVERIFY(!edgeBetween(w, 0, 3)->property("mst_sig").isValid()); // outside the tree matrix

  w.toggleColorizeEdges(true);
  emit edgeBetween(w, 0, 1)->hovered(QPointF(), true);
  QCOMPARE(treeEdge->pen().color(), QColor(Qt::red));
  emit treeEdge->hovered(QPointF(), true);
  QCOMPARE(treeEdge->pen().color(), QColor(Qt::red));
  QCOMPARE(edgeBetween(w, 0, 3)->pen().color(), QColor(0, 0, 0, 10));
  emit treeEdge->hovered(QPointF(), false);
  QCOMPARE(treeEdge->pen().color(), QColor(Qt::red));
  QCOMPARE(edgeBetween(w, 0, 3)->pen().color(), Colormap::jet(0.8f));

  // The one-argument plot keeps the tree; an empty "mst" drops it.
  w.plotMatrix(star_4());
  QVERIFY(edgeBetween(w, 0, 2)->property("mst_sig").toBool());
  w.plotMatrix(star_4(), Protocol::Condition::Type(1), QVariant::fromValue(QVariantHash{{"slice", 0}}));
  QVERIFY(!edgeBetween(w, 0, 2)->property("mst_sig").isValid());
}

void TestCircularPlotWidget::widthOptions() {
  CircularPlotWidget w(nullptr);
  w.setThicknessMultiplier(10.0); // before any plot: stored only
  w.plotMatrix(study_3x3());
  QSplineSeries *heavy = edgeBetween(w, 1, 2);
  QCOMPARE(heavy->pen().width(), 8); // 10 x 0.9f lies just below 9

  w.setFixedThickness(2.5f);
  w.setUseWeights(false);
  for (QSplineSeries *s : w.edges()) {
    QCOMPARE(s->pen().width(), 2);
    QCOMPARE(s->property("pen-width").toDouble(), 2.5);
  }
  emit heavy->hovered(QPointF(), true);
  QCOMPARE(heavy->pen().width(), 2);
  emit heavy->hovered(QPointF(), false);

  w.setUseWeights(true);
  w.setThicknessMultiplier(2.5);
  QCOMPARE(heavy->pen().width(), 2); // int(0.9 x 2.5)
  QCOMPARE(heavy->property("pen-width").toDouble(), double(0.9f) * 2.5);
}

void TestCircularPlotWidget::colourOptionSurvivesWidthChange() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(study_3x3());
  w.toggleColorizeEdges(true);
  QSplineSeries *heavy = edgeBetween(w, 1, 2);
  QCOMPARE(heavy->pen().color(), Colormap::jet(0.9f));
  w.setThicknessMultiplier(8.0);
  QCOMPARE(heavy->pen().color(), Colormap::jet(0.9f));
  QCOMPARE(heavy->pen().width(), 7);
  w.toggleColorizeEdges(false);
  QCOMPARE(heavy->pen().color(), QColor(0, 0, 0, 30));
  // A new plot draws in the edge pen's colour until the option is applied again.
  w.toggleColorizeEdges(true);
  w.plotMatrix(study_3x3());
  QCOMPARE(edgeBetween(w, 1, 2)->pen().color(), QColor(0, 0, 0, 30));
}

void TestCircularPlotWidget::labelsOptionSurvivesResize() {
  CircularPlotWidget w(nullptr);
  QStringList labels = names(5);
  w.setLabels(labels);
  w.plotMatrix(Eigen::MatrixXf::Zero(5, 5));
  const QPointF before = w.labelItems()[2]->pos();
  w.toggleLabels(false);
  for (auto *label : w.labelItems())
    QVERIFY(!label->isVisible());
  w.resize(300, 200);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  w.resize(500, 400);
  QTRY_COMPARE(w.labelItems().size(), 5);
  QCOMPARE(w.labelItems()[2]->pos(), before); // the chart keeps its size
  for (auto *label : w.labelItems())
    QVERIFY(!label->isVisible());
  w.toggleLabels(true);
  w.plotMatrix(Eigen::MatrixXf::Zero(5, 5));
  QVERIFY(w.labelItems()[0]->isVisible());
}

void TestCircularPlotWidget::nodeSizeLastsOnePlot() {
  CircularPlotWidget w(nullptr);
  w.setNodesSize(20); // no plot yet: nothing to resize
  w.plotMatrix(study_3x3());
  QCOMPARE(w.nodeSeries()->markerSize(), 10.0);
  w.setNodesSize(20);
  QCOMPARE(w.nodeSeries()->markerSize(), 20.0);
  w.plotMatrix(study_3x3());
  QCOMPARE(w.nodeSeries()->markerSize(), 10.0);
}

void TestCircularPlotWidget::atlasSizedStudyKeepsTheValueRange() {
  // 100 regions, every pair connected: one series per edge, and every series (nodes included)
  // maps values 0..640 onto the plot area in both directions, with y upward.
  const int n = 100;
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      m(i, j) = m(j, i) = 0.05f + 0.9f * float((i * 37 + j * 11) % 97) / 97.0f;
  CircularPlotWidget w(nullptr);
  QStringList labels;
  for (int i = 0; i < n; ++i)
    labels << QString("region_%1").arg(i);
  w.setLabels(labels);
  w.resize(900, 900);
  w.plotMatrix(m);
  QCOMPARE(w.edges().size(), n * (n - 1) / 2);
  QCOMPARE(w.chart()->series().size(), 1); // the nodes; the canvas draws the edges
  QCOMPARE(w.chart()->axes().size(), 1);
  // The legend keeps a record of the chart's series: the nodes' at most, none per edge.
  QVERIFY(w.chart()->legend()->markers().size() <= 1);

  const QRectF area = w.chart()->plotArea();
  auto expected = [&](const QPointF &v) {
    return QPointF(area.left() + v.x() / 640.0 * area.width(), area.bottom() - v.y() / 640.0 * area.height());
  };
  QVector<QAbstractSeries *> probes{nullptr, w.nodeSeries()};
  for (QAbstractSeries *series : probes) {
    for (const QPointF &v : {QPointF(0, 0), QPointF(640, 640), QPointF(320, 330)}) {
      const QPointF at = w.chart()->mapToPosition(v, series);
      QVERIFY2(std::abs(at.x() - expected(v).x()) < 1e-6 && std::abs(at.y() - expected(v).y()) < 1e-6,
               qPrintable(QString("(%1, %2) at (%3, %4)").arg(v.x()).arg(v.y()).arg(at.x()).arg(at.y())));
    }
  }
  // The canvas maps the edges' values the same way: each edge's bend point reaches it.
  QCOMPARE(badlyDrawnEdges(w), 0);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  save_screenshot(&w, "circularplot_100_regions.png");
}

void TestCircularPlotWidget::canvasPaintsWhatTheChartWould_data() {
  // The canvas against the chart painting copies of the same series, the same plot in the
  // same view. Pens up
  // to 1 px are drawn the same way: only rounding differs, twice at most because the picture
  // is kept premultiplied (measured: at most 5 levels, on a few dozen pixels). Wider pens are
  // drawn as the straight pieces of the flattened curve: the outlines move by a fraction of a
  // pixel, so rim pixels differ by up to 216 levels (1-2 % of the view off by more than 8,
  // about as much as a missing edge adds: that share cannot tell them apart), while the
  // inside of every stroke and the background stay put. Measured "inside" pixels: 0 to 3 for
  // the approximation; at least 97 for each fault tried on purpose (drawing in reverse order,
  // an edge left out, a hidden edge drawn, one edge in another colour, all edges 1 px wider,
  // a picture of an earlier state, seams between opaque pieces).
  QTest::addColumn<bool>("useWeights");
  QTest::addColumn<bool>("colorize");
  QTest::addColumn<bool>("filter");
  QTest::addColumn<int>("side");
  QTest::addColumn<int>("largest");
  QTest::addColumn<int>("inside");
  QTest::newRow("thin black") << false << false << false << 900 << 6 << 0;
  QTest::newRow("thin jet") << false << true << false << 900 << 6 << 0;
  QTest::newRow("thin jet filtered") << false << true << true << 900 << 6 << 0;
  QTest::newRow("thin jet scaled view") << false << true << false << 450 << 6 << 0;
  QTest::newRow("wide black") << true << false << false << 900 << 255 << 20;
  QTest::newRow("wide jet") << true << true << false << 900 << 255 << 20;
  QTest::newRow("wide jet filtered") << true << true << true << 900 << 255 << 20;
  QTest::newRow("wide jet scaled view") << true << true << false << 450 << 255 << 20;
}

void TestCircularPlotWidget::canvasPaintsWhatTheChartWould() {
  QFETCH(bool, useWeights);
  QFETCH(bool, colorize);
  QFETCH(bool, filter);
  QFETCH(int, side);
  QFETCH(int, largest);
  QFETCH(int, inside);
  CircularPlotWidget w(nullptr);
  showAt(w, side);
  plotStudy12(w);
  settle(); // a first picture, which the options below must replace
  w.setThicknessMultiplier(10.0);
  w.setFixedThickness(1.0f);
  w.setUseWeights(useWeights);
  w.toggleColorizeEdges(colorize);
  if (filter)
    w.filterWeights(0.3, 0.8);
  settle();
  const QImage drawn = grabbed(w);
  paintWithChart(w);
  const PixelDifference d = difference(drawn, grabbed(w));
  QVERIFY2(d.largest <= largest && d.inside <= inside, qPrintable(describe(d)));
}

namespace {

// One thing a user does to the plot, applied alike to the plot under test and its reference.
struct Step {
  const char *what;
  void (*apply)(CircularPlotWidget &);
};

const Step kSteps[] = {
    {"first paint", [](CircularPlotWidget &) {}},
    {"label hover", [](CircularPlotWidget &w) { emit labelOf(w, 4)->hovering(true); }},
    {"label left", [](CircularPlotWidget &w) { emit labelOf(w, 4)->hovering(false); }},
    {"weight filter", [](CircularPlotWidget &w) { w.filterWeights(0.3, 0.8); }},
    {"edge hover", [](CircularPlotWidget &w) { emit heaviestShownEdge(w)->hovered(QPointF(), true); }},
    {"edge left", [](CircularPlotWidget &w) { emit heaviestShownEdge(w)->hovered(QPointF(), false); }},
    {"jet colours", [](CircularPlotWidget &w) { w.toggleColorizeEdges(true); }},
    {"edge hover in jet", [](CircularPlotWidget &w) { emit heaviestShownEdge(w)->hovered(QPointF(), true); }},
    {"edge left in jet", [](CircularPlotWidget &w) { emit heaviestShownEdge(w)->hovered(QPointF(), false); }},
    {"label hover again", [](CircularPlotWidget &w) { emit labelOf(w, 4)->hovering(true); }},
    {"label left again", [](CircularPlotWidget &w) { emit labelOf(w, 4)->hovering(false); }},
    {"fixed thickness", [](CircularPlotWidget &w) { w.setUseWeights(false); }},
    {"weights again", [](CircularPlotWidget &w) { w.setUseWeights(true); }},
    {"multiplier 3", [](CircularPlotWidget &w) { w.setThicknessMultiplier(3.0); }},
    {"filter off", [](CircularPlotWidget &w) { w.filterWeights(-1.0, 2.0); }},
    {"second plot", [](CircularPlotWidget &w) { w.plotMatrix(study_12().topLeftCorner(9, 9)); }},
    {"wide jet on second plot",
     [](CircularPlotWidget &w) {
       w.setThicknessMultiplier(10.0);
       w.toggleColorizeEdges(true);
     }},
    {"label hover on second plot", [](CircularPlotWidget &w) { emit labelOf(w, 3)->hovering(true); }},
    {"smaller view", [](CircularPlotWidget &w) { w.resize(500, 500); }},
};

} // namespace

void TestCircularPlotWidget::screenFollowsEveryChange() {
  // After each step the screen of the plot under test must show what its reference, whose
  // chart paints copies of the edges, shows: a repaint that was never asked for or a picture
  // kept for another state leaves tens of thousands of "inside" pixels (bounds as in the test
  // above). Wide pens, and some edges already hidden at the first paint.
  CircularPlotWidget w(nullptr), reference(nullptr);
  for (CircularPlotWidget *plot : {&w, &reference}) {
    plotStudy12(*plot);
    plot->setThicknessMultiplier(10.0);
    plot->filterWeights(0.1, 0.95);
    showAt(*plot, 900);
  }
  for (const Step &step : kSteps) {
    step.apply(w);
    step.apply(reference);
    paintWithChart(reference);
    settle();
    const PixelDifference d = difference(onScreen(w), grabbed(reference));
    QVERIFY2(d.inside <= 20, qPrintable(QString("%1: %2").arg(step.what, describe(d))));
  }
}

void TestCircularPlotWidget::pointingAtAnEdgeReachesIt() {
  // The canvas answers the pointer for the series: a real move onto the bend point of edge
  // 1-2, away from edge 0-1, highlights it, on screen as well.
  CircularPlotWidget w(nullptr);
  w.plotMatrix(study_3x3());
  showAt(w, 900);
  settle();
  QSplineSeries *pointed = edgeBetween(w, 1, 2);
  QSplineSeries *other = edgeBetween(w, 0, 1);
  const QPoint on = w.mapFromScene(w.chart()->mapToScene(w.chart()->mapToPosition(pointed->at(1))));
  const QPoint away(1, 1);
  movePointer(w.viewport(), away);
  settle();
  QVERIFY(!w.infoText()->isVisible());

  movePointer(w.viewport(), on);
  settle();
  QVERIFY(w.infoText()->isVisible());
  QCOMPARE(w.infoText()->text(), QString("0.9"));
  QCOMPARE(pointed->pen().color(), QColor(Qt::blue));
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 10));
  const QRgb under = onScreen(w).pixel(w.viewport()->mapTo(&w, on));
  QVERIFY2(qBlue(under) > 200 && qRed(under) < 60 && qGreen(under) < 60, qPrintable(QColor(under).name()));

  movePointer(w.viewport(), away);
  settle();
  QVERIFY(!w.infoText()->isVisible());
  QCOMPARE(pointed->pen().color(), QColor(0, 0, 0, 30));
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
  const QRgb after = onScreen(w).pixel(w.viewport()->mapTo(&w, on));
  QVERIFY2(qBlue(after) < 240 && qAbs(qBlue(after) - qRed(after)) < 4, qPrintable(QColor(after).name()));

  // The filter hides the edge under the pointer: the highlight ends at once, and the hidden
  // edge answers the pointer no more.
  movePointer(w.viewport(), on);
  settle();
  QVERIFY(w.infoText()->isVisible());
  w.filterWeights(0.0, 0.5);
  settle();
  QVERIFY(!w.infoText()->isVisible());
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
  movePointer(w.viewport(), away);
  movePointer(w.viewport(), on + QPoint(1, 0));
  settle();
  QVERIFY(!w.infoText()->isVisible());
  QCOMPARE(other->pen().color(), QColor(0, 0, 0, 30));
  w.filterWeights(0.0, 1.0);
  movePointer(w.viewport(), away);
  movePointer(w.viewport(), on);
  settle();
  QVERIFY(w.infoText()->isVisible());
}

void TestCircularPlotWidget::otherDevicesGetTheExactCurves() {
  // A device that is no pixel buffer (a recorded picture, a printer) gets every curve as the
  // chart would paint it, wide pens included, and no kept picture.
  CircularPlotWidget w(nullptr), reference(nullptr);
  for (CircularPlotWidget *plot : {&w, &reference}) {
    plotStudy12(*plot);
    plot->setThicknessMultiplier(10.0);
    plot->toggleColorizeEdges(true);
    showAt(*plot, 900);
  }
  paintWithChart(reference);
  settle();
  auto replayed = [](CircularPlotWidget &plot) {
    QPicture picture;
    static_cast<QWidget &>(plot).render(&picture);
    QImage image(plot.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    return image;
  };
  const PixelDifference d = difference(replayed(w), replayed(reference));
  // Measured: 3 levels at most, from the order of rounding in two recorded pictures.
  QVERIFY2(d.largest <= 4 && d.inside == 0, qPrintable(describe(d)));
}

void TestCircularPlotWidget::hiddenEdgesAnswerAgainAfterPenChanges_data() {
  // While the filter hides an edge, a change of every pen happens; when the filter shows the
  // edge again, pointing at it must highlight it.
  QTest::addColumn<int>("penChange");
  QTest::newRow("multiplier") << 0;
  QTest::newRow("edge colours") << 1;
  QTest::newRow("fade of another edge's hover") << 2;
  QTest::newRow("fixed thickness") << 3;
}

void TestCircularPlotWidget::hiddenEdgesAnswerAgainAfterPenChanges() {
  QFETCH(int, penChange);
  CircularPlotWidget w(nullptr);
  w.plotMatrix(study_3x3());
  showAt(w, 900);
  settle();
  QSplineSeries *weak = edgeBetween(w, 0, 1);
  QSplineSeries *strong = edgeBetween(w, 1, 2);
  auto bendOf = [&](QSplineSeries *s) {
    return w.mapFromScene(w.chart()->mapToScene(w.chart()->mapToPosition(s->at(1))));
  };
  const QPoint away(1, 1);
  movePointer(w.viewport(), away);

  w.filterWeights(0.5, 1.0); // hides the weak edge
  if (penChange == 0)
    w.setThicknessMultiplier(8.0);
  else if (penChange == 1)
    w.toggleColorizeEdges(true);
  else if (penChange == 3)
    w.setUseWeights(false);
  movePointer(w.viewport(), bendOf(strong));
  settle();
  QCOMPARE(w.infoText()->text(), QString("0.9"));
  movePointer(w.viewport(), away);
  settle();
  QVERIFY(!w.infoText()->isVisible());
  movePointer(w.viewport(), bendOf(weak));
  settle();
  QVERIFY(!w.infoText()->isVisible()); // hidden edges do not answer

  w.filterWeights(0.0, 1.0);
  settle();
  movePointer(w.viewport(), away);
  movePointer(w.viewport(), bendOf(weak));
  settle();
  QVERIFY(w.infoText()->isVisible());
  QCOMPARE(w.infoText()->text(), QString("0.2"));
  QCOMPARE(weak->pen().color(), QColor(Qt::blue));
  QCOMPARE(badlyDrawnEdges(w), 0);
  movePointer(w.viewport(), away);
  settle();
  QVERIFY(!w.infoText()->isVisible());
}

void TestCircularPlotWidget::resizeEndsALabelHover() {
  // The labels are rebuilt on a resize; the old ones get no leave event, so the widget ends
  // the hover itself: every edge the filter keeps comes back, and hovering works again.
  CircularPlotWidget w(nullptr);
  QStringList labels = names(4);
  w.setLabels(labels);
  w.plotMatrix(star_4());
  w.filterWeights(0.4, 1.0); // hides 0-1 (0.3)
  showAt(w, 700);
  settle();
  auto onLabel = [&](int node) { return w.mapFromScene(labelOf(w, node)->sceneBoundingRect().center()); };
  movePointer(w.viewport(), QPoint(1, 1));
  movePointer(w.viewport(), onLabel(3));
  settle();
  QVERIFY(!edgeBetween(w, 0, 2)->isVisible());
  QVERIFY(edgeBetween(w, 2, 3)->isVisible());

  w.resize(720, 720);
  QTRY_VERIFY(edgeBetween(w, 0, 2)->isVisible());
  QVERIFY(!edgeBetween(w, 0, 1)->isVisible()); // still filtered
  QVERIFY(edgeBetween(w, 0, 3)->isVisible() && edgeBetween(w, 2, 3)->isVisible());
  QCOMPARE(badlyDrawnEdges(w), 0);

  // The new label under the pointer hovers and leaves as before.
  movePointer(w.viewport(), QPoint(1, 1));
  movePointer(w.viewport(), onLabel(3));
  settle();
  QVERIFY(!edgeBetween(w, 0, 2)->isVisible());
  movePointer(w.viewport(), QPoint(1, 1));
  settle();
  QVERIFY(edgeBetween(w, 0, 2)->isVisible());
}

namespace {

// Records the paint events of a widget: how many, and the area they covered.
class PaintWatcher : public QObject {
public:
  explicit PaintWatcher(QWidget *watched) { watched->installEventFilter(this); }
  int paints = 0;
  qint64 area = 0;
  void reset() { paints = 0, area = 0; }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
        area += qint64(r.width()) * r.height();
    }
    return false;
  }
};

} // namespace

void TestCircularPlotWidget::pointerMovesRepaintOnlyWhatChanges() {
  CircularPlotWidget w(nullptr);
  w.plotMatrix(star_4());
  showAt(w, 900);
  settle();
  PaintWatcher watcher(w.viewport());
  const qint64 whole = qint64(w.viewport()->width()) * w.viewport()->height();
  QSplineSeries *first = edgeBetween(w, 0, 2);
  QSplineSeries *second = edgeBetween(w, 0, 3);
  const QPoint on = w.mapFromScene(w.chart()->mapToScene(w.chart()->mapToPosition(first->at(1))));

  // Moves that stay off every edge, or on the same edge, repaint nothing.
  movePointer(w.viewport(), QPoint(1, 1));
  settle();
  watcher.reset();
  movePointer(w.viewport(), QPoint(2, 3));
  settle();
  QCOMPARE(watcher.paints, 0);
  movePointer(w.viewport(), on);
  settle();
  QVERIFY(watcher.paints > 0);
  QCOMPARE(first->pen().color(), QColor(Qt::blue));
  watcher.reset();
  movePointer(w.viewport(), on + QPoint(0, 1));
  settle();
  QCOMPARE(watcher.paints, 0);

  // From one edge to another the faded picture stays: only the two curves (and the weight
  // read-out) are painted again, and the screen shows what a full paint would.
  watcher.reset();
  emit first->hovered(QPointF(), false);
  emit second->hovered(QPointF(), true);
  settle();
  QVERIFY(watcher.paints > 0);
  QVERIFY2(watcher.area < whole / 4, qPrintable(QString::number(watcher.area)));
  QCOMPARE(second->pen().color(), QColor(Qt::blue));
  const PixelDifference d = difference(onScreen(w), grabbed(w));
  QVERIFY2(d.largest == 0, qPrintable(describe(d)));
}

namespace {

// Forty nodes, every pair connected (780 edges, so that the faded picture takes several
// slices to prepare), and a spanning tree along the circle.
void plotFull40(CircularPlotWidget &w) {
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(40, 40);
  Eigen::MatrixXi tree = Eigen::MatrixXi::Zero(40, 40);
  for (int i = 0; i < 40; ++i)
    for (int j = i + 1; j < 40; ++j)
      m(i, j) = m(j, i) = 0.02f + 0.96f * float((i * 31 + j * 17) % 41) / 41.0f;
  for (int i = 0; i + 1 < 40; ++i)
    tree(i, i + 1) = tree(i + 1, i) = 1;
  w.plotMatrix(m, Protocol::Condition::Type(0), treeData(tree));
}

// How much of the faded picture is ready when the pointer reaches an edge.
enum class Prepared { Nothing, Part, All };

// What changes between the first paint and the hover.
enum class Change { None, Wider, Narrower, Coloured };

void apply(CircularPlotWidget &w, Change change) {
  switch (change) {
  case Change::None:
    break;
  case Change::Wider:
    w.setThicknessMultiplier(9);
    break;
  case Change::Narrower:
    w.filterWeights(0.3, 0.8);
    break;
  case Change::Coloured:
    w.toggleColorizeEdges(true);
    break;
  }
}

// The change, then a state of new version with the same pens, whose faded picture nothing
// has prepared (a picture prepared for an earlier state may serve the same pens again).
void applyAsNew(CircularPlotWidget &w, Change change) {
  apply(w, change);
  const double multiplier = change == Change::Wider ? 9 : 5;
  w.setThicknessMultiplier(multiplier + 1);
  w.setThicknessMultiplier(multiplier);
}

} // namespace

// Whether the picture of the faded state was painted between events, in part or not at all,
// and whatever changed while it was, the first hover shows what painting that state in one
// go shows.
void TestCircularPlotWidget::firstHoverShowsWhatOnePaintWould_data() {
  QTest::addColumn<int>("changeIndex");
  QTest::addColumn<int>("prepared");
  const int none = int(Change::None), wider = int(Change::Wider), narrower = int(Change::Narrower),
            coloured = int(Change::Coloured);
  QTest::newRow("nothing prepared") << none << int(Prepared::Nothing);
  QTest::newRow("part prepared") << none << int(Prepared::Part);
  QTest::newRow("all prepared") << none << int(Prepared::All);
  QTest::newRow("wider pens while preparing") << wider << int(Prepared::Part);
  QTest::newRow("range narrowed while preparing") << narrower << int(Prepared::Part);
  QTest::newRow("colours while preparing") << coloured << int(Prepared::Part);
  QTest::newRow("range narrowed, then all prepared") << narrower << int(Prepared::All);
}

void TestCircularPlotWidget::firstHoverShowsWhatOnePaintWould() {
  QFETCH(int, changeIndex);
  const Change change = Change(changeIndex);
  QFETCH(int, prepared);

  // Reference: the change, one paint, and the pointer on the edge before anything is prepared:
  // the faded picture is painted whole when the hover needs it.
  CircularPlotWidget reference(nullptr);
  plotFull40(reference);
  showAt(reference, 900);
  settle();
  applyAsNew(reference, change);
  reference.viewport()->repaint();
  QSplineSeries *target = heaviestShownEdge(reference);
  QVERIFY(target);
  const int index = int(reference.edges().indexOf(target));
  const QPoint on =
      reference.mapFromScene(reference.chart()->mapToScene(reference.chart()->mapToPosition(target->at(1))));
  movePointer(reference.viewport(), on);
  settle();
  QCOMPARE(target->pen().color(), QColor(Qt::blue));
  const QImage expected = onScreen(reference);

  CircularPlotWidget w(nullptr);
  plotFull40(w);
  showAt(w, 900);
  EdgeCanvas *canvas = canvasOf(w);
  QVERIFY(canvas);
  if (prepared == int(Prepared::Nothing)) {
    applyAsNew(w, change);
    w.viewport()->repaint();
  } else {
    // The first paint starts the preparation once the events it posted are delivered.
    w.viewport()->repaint();
    QCoreApplication::sendPostedEvents();
    QVERIFY(w.preparingPictures());
    canvas->continuePreparing(1);
    apply(w, change);
    settle();
    if (prepared == int(Prepared::All)) {
      QElapsedTimer clock;
      clock.start();
      while (w.preparingPictures() && clock.elapsed() < 20000)
        QCoreApplication::processEvents();
      QVERIFY(!w.preparingPictures());
    }
  }
  movePointer(w.viewport(), on);
  settle();
  QCOMPARE(w.edges()[index]->pen().color(), QColor(Qt::blue));
  QVERIFY(!w.preparingPictures());
  const PixelDifference d = difference(onScreen(w), expected);
  QVERIFY2(d.largest == 0, qPrintable(describe(d)));

  // Leaving the edge and coming back shows the same again.
  movePointer(w.viewport(), QPoint(1, 1));
  settle();
  movePointer(w.viewport(), on);
  settle();
  const PixelDifference again = difference(onScreen(w), expected);
  QVERIFY2(again.largest == 0, qPrintable(describe(again)));
}

QTEST_MAIN(TestCircularPlotWidget)
#include "test_circularplotwidget.moc"
