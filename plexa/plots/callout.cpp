/*
 * Draws a chart annotation and lets the user drag it. setText lays out the text and its padded
 * box, and setAnchor stores a chart value. boundingRect and paint map that value through the chart
 * into item coordinates on every call, so the tip follows the chart's current scale. shapeFor is
 * static and builds the box with its tip from a rectangle and a point alone.
 */
#include "callout.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

Callout::Callout(QtCharts::QChart *chart) : QGraphicsItem(chart), chart(chart) {}

void Callout::setText(const QString &text) {
  this->text = text;
  const QFontMetrics metrics(font);
  // The box starts at the item's origin with a 5-pixel margin. For example, a text bounded by (0,
  // 0, 40, 12) gives textRect (5, 5, 40, 12) and rect (0, 0, 50, 22).
  textRect = metrics.boundingRect(QRect(0, 0, 150, 150), Qt::AlignLeft, text);
  textRect.translate(5, 5);
  // boundingRect depends on rect, so the scene must be told before rect changes.
  prepareGeometryChange();
  rect = textRect.adjusted(-5, -5, 5, 5);
}

void Callout::setAnchor(QPointF point) { anchor = point; }

void Callout::updateGeometry() {
  prepareGeometryChange();
  setPos(anchor);
}

// mapToPosition gives the value's place in the chart, which is this item's parent; mapFromParent
// brings it into item coordinates.
QPointF Callout::anchorInItem() const { return mapFromParent(chart->mapToPosition(anchor)); }

// The area includes the anchor so that the scene repaints the whole tip, not just the box.
QRectF Callout::boundingRect() const {
  const QPointF a = anchorInItem();
  QRectF r;
  r.setLeft(std::min(rect.left(), a.x()));
  r.setRight(std::max(rect.right(), a.x()));
  r.setTop(std::min(rect.top(), a.y()));
  r.setBottom(std::max(rect.bottom(), a.y()));
  return r;
}

QPainterPath Callout::shapeFor(const QRectF &rect, const QPointF &a) {
  QPainterPath path;
  path.addRoundedRect(rect, 5, 5);
  if (rect.contains(a))
    return path;

  const qreal cx = rect.center().x();
  const qreal cy = rect.center().y();
  const bool above = a.y() <= rect.top();
  const bool aboveCenter = a.y() > rect.top() && a.y() <= cy;
  const bool belowCenter = a.y() > cy && a.y() <= rect.bottom();
  const bool below = a.y() > rect.bottom();
  const bool onLeft = a.x() <= rect.left();
  const bool leftOfCenter = a.x() > rect.left() && a.x() <= cx;
  const bool rightOfCenter = a.x() > cx && a.x() <= rect.right();
  const bool onRight = a.x() > rect.right();

  // The corner is measured from the item's origin, where the box sits for every text.
  const qreal x = (onRight + rightOfCenter) * rect.width();
  const qreal y = (below + belowCenter) * rect.height();
  // Marks an anchor lying diagonally outside the box. There the tip's base moves along the edge
  // chosen by vertical.
  const bool cornerCase = (above || below) && (onLeft || onRight);
  const bool vertical = qAbs(a.x() - x) > qAbs(a.y() - y);

  // The tip's base is 10 wide and lies 10 to 20 in from the nearest corner. For example, in a
  // 100-wide box with the anchor above and left of centre, the base runs from (10, 0) to (20, 0).
  const qreal x1 =
      x + leftOfCenter * 10 - rightOfCenter * 20 + (cornerCase && !vertical) * (onLeft * 10 - onRight * 20);
  const qreal y1 =
      y + aboveCenter * 10 - belowCenter * 20 + (cornerCase && vertical) * (above * 10 - below * 20);
  const qreal x2 =
      x + leftOfCenter * 20 - rightOfCenter * 10 + (cornerCase && !vertical) * (onLeft * 20 - onRight * 10);
  const qreal y2 =
      y + aboveCenter * 20 - belowCenter * 10 + (cornerCase && vertical) * (above * 20 - below * 10);

  path.moveTo(x1, y1);
  path.lineTo(a);
  path.lineTo(x2, y2);
  // Merges the triangle into the rounded box so that one outline is drawn.
  return path.simplified();
}

void Callout::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  const QPainterPath path = shapeFor(rect, anchorInItem());
  painter->setBrush(QColor(255, 255, 255, 255));
  painter->drawPath(path);
  painter->drawText(textRect, text);
}

// Accepting the press makes this item the mouse grabber, so it receives the move events that
// follow.
void Callout::mousePressEvent(QGraphicsSceneMouseEvent *event) { event->setAccepted(true); }

void Callout::mouseMoveEvent(QGraphicsSceneMouseEvent *event) {
  if (event->buttons() & Qt::LeftButton) {
    // Keeps the point first pressed under the cursor, in parent coordinates.
    setPos(mapToParent(event->pos() - event->buttonDownPos(Qt::LeftButton)));
    event->setAccepted(true);
  } else {
    event->setAccepted(false);
  }
}
