#ifndef PLEXA_EDGECANVAS_H
#define PLEXA_EDGECANVAS_H

// The circular plot's edges, drawn and answered by one item of the chart.
//
// Every edge keeps its spline series as the record that callers read, but the series is not
// part of the chart. What drawing and pointing need of an edge (its curve, pen and visibility)
// lies here in flat arrays, in the order the edges are drawn, bottom first. The item paints
// every visible edge along the curve the chart would give its three points, keeps pictures of
// recent states by the version its owner gives each state, and tells an edge's series that the
// pointer entered or left it by emitting the series' own hovered signal.

#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRgba64>
#include <QTransform>
#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QSplineSeries>
#include <climits>
#include <functional>
#include <vector>

class EdgeCanvas : public QGraphicsItem {
public:
  /// An empty canvas covering `chart`, as its child.
  explicit EdgeCanvas(QtCharts::QChart *chart);

  /// Forgets every edge (the series stay with their owner). O(edges).
  void clear();
  /// Reserves room for `count` edges.
  void reserve(int count);
  /// Adds an edge above the others: the chart's spline through `from`, `bend` and `to` (chart
  /// values), drawn with `pen`, shown. O(1); the curve is computed at the next paint or query.
  void appendEdge(QtCharts::QSplineSeries *series, QPointF from, QPointF bend, QPointF to, const QPen &pen);
  int count() const { return static_cast<int>(m_series.size()); }

  /// The pen edge e is drawn with (colour and width; the rest is QPen's default).
  QPen pen(int e) const;
  /// Sets the drawn pen of edge e; true when it changed (hidden edges included).
  bool setPen(int e, const QPen &pen);
  /// Shows or hides edge e; a hidden edge neither paints nor answers the pointer. True when
  /// that changed. Hiding the edge under the pointer forgets it without a signal.
  bool setEdgeVisible(int e, bool on);
  bool isEdgeVisible(int e) const { return m_visible[e] != 0; }

  /// Draws edge e with `pen` above the picture of the others; -1 draws none.
  void setHighlight(int e, const QPen &pen = QPen());
  int highlight() const { return m_highlight; }

  /// The version of the drawn state: equal versions promise equal pens and visibility.
  void setVersion(quint64 version) { m_version = version; }
  /// Asks for the repaints that the changes since the last call need: the whole canvas after
  /// a new version, the old and new highlight after a change of highlight only, else nothing.
  void requestRepaint();

  /// Called after a paint made the picture of a new state (not from inside the paint's caller
  /// chain: the owner should defer its work).
  void setPictureMade(std::function<void()> made) { m_pictureMade = std::move(made); }
  /// Starts preparing, a slice at a time, the picture of state `version`, which differs from
  /// the drawn state `base` only in that the edges marked in `recolour` are drawn in `colour`
  /// (their width kept). It is made for the device, transform and area of the latest picture of
  /// `base`; without one, or when `version` has its picture already, nothing starts. The work
  /// lapses when the state becomes one other than `base` and `version`, or the geometry
  /// changes; a paint of `version` finishes it at once. O(1) here; O(edges) in all.
  void prepareRecoloured(quint64 base, quint64 version, QRgba64 colour, std::vector<char> recolour);
  /// Paints the next slice of the prepared picture, for about `budgetMs` milliseconds (0: to
  /// the end). True while work remains.
  bool continuePreparing(int budgetMs);
  bool preparing() const { return m_job.active; }

  /// Side of one pixel of the view in chart units, the least reach of the pointer.
  void setPixelSize(qreal size) {
    m_pixelSize = size;
    ++m_hitSerial;
  }
  /// The topmost visible edge that passes within half its pen's width (at least one pixel) of
  /// `point` (chart coordinates), or -1. O(edges) in the worst case, most rejected by a box.
  int edgeAt(const QPointF &point) const;
  /// The edge under the pointer as last reported to its series, or -1.
  int pointedEdge() const { return m_pointed; }

  QRectF boundingRect() const override;
  bool contains(const QPointF &point) const override;
  /// The scene finds the item under the pointer with the pointer's pixel as a path: a path of
  /// a few pixels collides when an edge passes near its centre; larger ones as the base does.
  bool collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
  // Computes every curve and its line, flattened for `flattening` device pixels per chart
  // unit (0: as last time), for the chart's current plot area.
  void ensureGeometry(qreal flattening = 0) const;
  // The curve of edge e in chart coordinates.
  QPainterPath curve(int e) const;
  // Paints edge e with `pen`; asLines draws wide curves as their flattened pieces.
  void drawEdge(QPainter *painter, int e, QPen pen, bool asLines, QVector<QLineF> &lines) const;
  struct Job;
  // Paints the visible edges from..to-1, bottom first; `recolouring` draws the edges it marks
  // in its colour.
  void drawEdges(QPainter *painter, bool asLines, int from = 0, int to = INT_MAX,
                 const Job *recolouring = nullptr) const;
  void drawHighlight(QPainter *painter, bool asLines) const;
  // Where edge e can paint, in chart coordinates, its pen included.
  QRectF edgeBounds(int e, qreal width) const;
  // Reports the edge under `point` to the series of the old and the new one.
  void pointAt(const QPointF &point);
  QPointF toValue(const QPointF &position) const;

  QtCharts::QChart *m_chart;
  std::vector<QtCharts::QSplineSeries *> m_series;
  // Per edge, in drawing order: the three points in chart values (6 floats), the pen's colour
  // and width, and whether it is shown.
  std::vector<float> m_knots;
  std::vector<QRgba64> m_colour;
  std::vector<float> m_width;
  std::vector<char> m_visible;

  // Derived from the knots for one plot area: the Bezier points of each curve (14 floats),
  // its flattened line (offsets into a flat array of x, y), and its box without the pen.
  mutable QRectF m_geometryArea;
  mutable qreal m_flattening = 1.0;
  mutable bool m_geometryValid = false;
  mutable quint64 m_geometrySerial = 0;
  mutable std::vector<float> m_bezier;
  mutable std::vector<quint32> m_lineStart;
  mutable std::vector<float> m_line;
  mutable std::vector<float> m_box;
  // Value to position: position = origin + value * scale (per axis).
  mutable QPointF m_origin;
  mutable QPointF m_scale;

  quint64 m_version = 0;
  int m_highlight = -1;
  QPen m_highlightPen;
  quint64 m_requestedVersion = ~0ull;
  int m_requestedHighlight = -1;
  QRectF m_requestedHighlightBounds;

  qreal m_pixelSize = 1.0;
  int m_pointed = -1;
  // The last point asked about and its answer, for the hover event that follows contains().
  mutable QPointF m_lastQuery;
  mutable int m_lastAnswer = -2;
  mutable quint64 m_lastAnswerKey = 0;
  quint64 m_hitSerial = 0;

  // Pictures of recent states, most recent first.
  struct Picture {
    quint64 version = 0;
    quint64 geometry = 0;
    QTransform world;
    QRect area;
    qreal ratio = 1.0;
    QPainter::RenderHints hints;
    QImage image;
    // From the layer's coordinates to the image's pixels.
    QTransform imageTransform() const;
  };
  QVector<Picture> m_pictures;
  // Keeps `picture` as the most recent but one, so that the picture on screen stays first.
  void keepPicture(const Picture &picture, int at);

  // A picture being prepared between events: painted in slices into its image, bottom edge
  // first, exactly as one paint of its state would draw it.
  struct Job {
    bool active = false;
    quint64 base = 0;
    Picture picture;
    QRgba64 colour;
    std::vector<char> recolour;
    int next = 0;
  };
  Job m_job;
  std::function<void()> m_pictureMade;
};

#endif
