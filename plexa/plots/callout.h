#pragma once
// Chart annotation: a white rounded box with a text and a tip pointing at a point given in the
// chart's value coordinates. The user can drag the box.

#include <QFont>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtCharts/QChart>

class QGraphicsSceneMouseEvent;

class Callout : public QGraphicsItem {
public:
  /// An item whose parent item is `chart`; empty text, zero box, anchor (0, 0).
  explicit Callout(QtCharts::QChart *chart);

  /// Lays `text` out left-aligned within 150 x 150; the box is the text's bounds grown by 5.
  void setText(const QString &text);
  /// The chart value the tip points to; takes effect on the next paint.
  void setAnchor(QPointF point);
  /// Moves the item to the anchor taken as an item position, unmapped.
  void updateGeometry();

  /// The box together with the anchor's position in item coordinates.
  QRectF boundingRect() const override;
  /// Draws the box, a tip toward the anchor when it lies outside the box, and the text.
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

  /// The path that paint() fills for a box `rect` and an anchor `a`, both in item coordinates:
  /// the rounded box, with a tip merged in when `a` lies outside it.
  static QPainterPath shapeFor(const QRectF &rect, const QPointF &a);

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
  QPointF anchorInItem() const;

  QString text;
  QRectF textRect;
  QRectF rect;
  QPointF anchor;
  QFont font;
  QtCharts::QChart *chart;
};
