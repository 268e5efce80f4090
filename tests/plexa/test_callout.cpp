/*
 * Checks a chart callout item against a chart of fixed size in a scene: the box it builds around
 * its text, how far its bounds reach toward the anchor, where updateGeometry puts it, the outline
 * that the static shapeFor builds from a box and an anchor, the white fill it paints, and dragging
 * it with the left button. Each scene test builds its own ChartInScene, so one chart value maps to
 * the same position every time. The shapeFor tests need no chart and use kBox alone.
 */
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include "callout.h"

using namespace QtCharts;

namespace {

// A chart with fixed geometry in a scene, so that chart values map to stable positions.
struct ChartInScene {
  QGraphicsScene scene;
  QChart *chart = new QChart();
  ChartInScene() {
    auto *series = new QLineSeries();
    series->append(0, 0);
    // The series runs from 0 to 10 on both axes, so createDefaultAxes gives axes that cover the
    // anchor values used below, such as (5, 5) and (3, 7).
    series->append(10, 10);
    chart->addSeries(series);
    chart->createDefaultAxes();
    scene.addItem(chart);
    chart->setGeometry(0, 0, 400, 300);
  }
};

// A box 100 wide and 40 tall whose centre, (50, 20), is the point the shape tests expect the path
// to keep.
const QRectF kBox(0, 0, 100, 40);

} // namespace

class TestCallout : public QObject {
  Q_OBJECT

private slots:
  void box_is_the_text_grown_by_five() {
    ChartInScene fixture;
    Callout callout(fixture.chart);
    const QString text = "Degree\n0.25";
    callout.setText(text);
    // Put the anchor's position inside the box, so that the bounds are the box alone.
    const QPointF anchor(5, 5);
    callout.setAnchor(anchor);
    // The item sits 10 px up and left of the anchor's chart position, so the anchor falls at (10,
    // 10) in item coordinates, inside a box that starts at (0, 0).
    callout.setPos(fixture.chart->mapToPosition(anchor) - QPointF(10, 10));

    // The text is measured in the default font within a 150 x 150 left-aligned rectangle, and the
    // callout's box must be that size plus 10 in each dimension.
    const QRectF textBounds = QFontMetrics(QFont()).boundingRect(QRect(0, 0, 150, 150), Qt::AlignLeft, text);
    const QRectF box = callout.boundingRect();
    QCOMPARE(box.topLeft(), QPointF(0, 0));
    QCOMPARE(box.size(), textBounds.size() + QSizeF(10, 10));
  }

  void bounds_reach_out_to_an_anchor_outside_the_box() {
    ChartInScene fixture;
    Callout callout(fixture.chart);
    callout.setText("x");
    const QPointF anchor(5, 5);
    callout.setAnchor(anchor);
    // Subtracting (-50, 200) puts the item 50 px right of and 200 px above the anchor's position.
    // In item coordinates the anchor is then at (-50, 200), left of and below the box, so the
    // bounds reach left to -50 and down to 200 while the top stays at the box's 0.
    callout.setPos(fixture.chart->mapToPosition(anchor) - QPointF(-50, 200));
    const QRectF bounds = callout.boundingRect();
    QCOMPARE(bounds.left(), -50.0);
    QCOMPARE(bounds.bottom(), 200.0);
    QCOMPARE(bounds.top(), 0.0);
  }

  void update_geometry_places_the_item_at_the_anchor_unmapped() {
    ChartInScene fixture;
    Callout callout(fixture.chart);
    callout.setAnchor(QPointF(3, 7));
    QCOMPARE(callout.pos(), QPointF(0, 0)); // setAnchor alone moves nothing
    // The item moves to (3, 7), the anchor's chart value as it stands, not that value mapped
    // through the chart.
    callout.updateGeometry();
    QCOMPARE(callout.pos(), QPointF(3, 7));
  }

  void anchor_inside_gives_a_plain_box() {
    // The anchor is the box's own centre, so no tip is added and the outline's bounds are kBox
    // exactly.
    const QPainterPath path = Callout::shapeFor(kBox, QPointF(50, 20));
    QCOMPARE(path.boundingRect(), kBox);
  }

  void tip_leaves_the_edge_toward_the_anchor_data() {
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("inTip");
    QTest::addColumn<QList<QPointF>>("outside");
    // Right of the box, above its centre: the tip leaves the right edge between y 10 and 20.
    QTest::newRow("right") << QPointF(150, 15) << QPointF(120, 15)
                           << QList<QPointF>{{120, 8}, {120, 22}, {110, 25}};
    // Above and right, a corner that is not vertical: the tip leaves the top edge between
    // x 80 and 90.
    QTest::newRow("corner") << QPointF(120, -60) << QPointF(93, -15)
                            << QList<QPointF>{{85, -15}, {100, -15}, {70, -5}};
  }
  void tip_leaves_the_edge_toward_the_anchor() {
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, inTip);
    QFETCH(QList<QPointF>, outside);
    // The tip must reach the anchor, cover the row's inTip point and keep the box, while the row's
    // outside points stay out of the path.
    const QPainterPath path = Callout::shapeFor(kBox, anchor);
    QVERIFY(path.boundingRect().contains(anchor));
    QVERIFY(path.contains(inTip));
    QVERIFY(path.contains(QPointF(50, 20))); // the box stays
    for (const QPointF &p : outside)
      QVERIFY2(!path.contains(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
  }

  void paint_draws_a_white_box() {
    ChartInScene fixture;
    fixture.chart->setBackgroundBrush(Qt::black);
    auto *callout = new Callout(fixture.chart);
    callout->setText("label");
    const QPointF anchor(5, 5);
    callout->setAnchor(anchor);
    // The item sits 8 px up and left of the anchor's position, so the anchor lies inside the box
    // and no tip is drawn.
    callout->setPos(fixture.chart->mapToPosition(anchor) - QPointF(8, 8));
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The scene is rendered over a black image on a black chart background, so a white pixel at
    // item point (3, 20) can only come from the callout's fill.
    fixture.scene.render(&painter, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
    painter.end();
    const QPoint inside = callout->mapToScene(QPointF(3, 20)).toPoint();
    QCOMPARE(image.pixelColor(inside), QColor(Qt::white));
  }

  void dragging_with_the_left_button_moves_the_box() {
    ChartInScene fixture;
    auto *callout = new Callout(fixture.chart);
    callout->setText("drag me");
    callout->setPos(40, 50);

    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setPos(QPointF(10, 10));
    // The flag is cleared before sending, so a true isAccepted afterwards shows that the callout
    // accepted the press itself.
    press.setAccepted(false);
    fixture.scene.sendEvent(callout, &press);
    QVERIFY(press.isAccepted());

    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setButtons(Qt::LeftButton);
    // The press happened at (10, 10) and the move reaches (40, 30), a step of (30, 20). The item
    // therefore goes from (40, 50) to (70, 70).
    move.setButtonDownPos(Qt::LeftButton, QPointF(10, 10));
    move.setPos(QPointF(40, 30));
    fixture.scene.sendEvent(callout, &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(callout->pos(), QPointF(70, 70));

    QGraphicsSceneMouseEvent hover(QEvent::GraphicsSceneMouseMove);
    // A move with no button held is a hover. The callout must not accept it, and the item stays
    // where the drag left it.
    hover.setButtons(Qt::NoButton);
    hover.setPos(QPointF(90, 90));
    fixture.scene.sendEvent(callout, &hover);
    QVERIFY(!hover.isAccepted());
    QCOMPARE(callout->pos(), QPointF(70, 70));
  }
};

QTEST_MAIN(TestCallout)
#include "test_callout.moc"
