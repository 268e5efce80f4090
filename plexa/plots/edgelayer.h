#ifndef PLEXA_EDGELAYER_H
#define PLEXA_EDGELAYER_H

// The circular plot's edges drawn by one item instead of one chart item each.
//
// Every edge stays a spline series with its own chart item: the item keeps its shape, so that
// pointing at an edge still reaches the series, but it no longer paints. The layer paints each
// visible edge with its series' pen along the curve its item would have drawn, bottom edge
// first, and keeps the pictures of the last states it painted. A repaint without a change, or
// a hover that ends and brings back the previous state, then costs one copy of pixels instead
// of tens of thousands of antialiased curves.

#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QVector>
#include <QtCharts/QSplineSeries>

class EdgeLayer : public QGraphicsItem {
public:
  explicit EdgeLayer(QGraphicsItem *parent);

  /// Takes over the painting of `edges` (bottom first), each drawn until now by items[e]; the
  /// items stop painting. O(edges). Empty `items` (their drawing items were not found) leaves
  /// every edge to paint itself.
  void setEdges(const QList<QtCharts::QSplineSeries *> &edges, const QVector<QGraphicsItem *> &items);
  /// Lets go of the edges, before their series are deleted.
  void clear();
  /// The curves are read from the items again at the next paint: their geometry changed.
  void forgetCurves();
  /// True while the layer paints the edges; false when the items paint themselves.
  bool drawsEdges() const { return !m_items.isEmpty(); }
  /// Gives the painting back to the items, each shown as its series is, and lets go of the
  /// edges; the next setEdges takes them over again. O(edges).
  void handBack();

  QRectF boundingRect() const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
  // Reads each item's curve by letting it paint into a recorder; false when an item painted
  // no single curve with its series' pen (another chart release), and the items paint again.
  bool readCurves();
  // What decides the picture: which edges show, and with which pen, in order.
  quint64 stateKey() const;
  // Paints the visible edges; asLines draws wide curves as their flattened pieces (on screen),
  // otherwise every curve is drawn as the items would (printing, recorded pictures).
  void drawEdges(QPainter *painter, bool asLines) const;

  QList<QtCharts::QSplineSeries *> m_edges;
  QVector<QGraphicsItem *> m_items;
  // The curve of each edge in the layer's coordinates; empty until read.
  QVector<QPainterPath> m_curves;
  // The same curves flattened.
  QVector<QPolygonF> m_polylines;
  // The plot area that every item clips its curve to, in the layer's coordinates; null: none.
  QRectF m_clip;

  // Pictures of recent states, most recent first.
  struct Picture {
    quint64 key = 0;
    QTransform world;
    QRect device;
    QImage image;
  };
  QList<Picture> m_pictures;
};

#endif
