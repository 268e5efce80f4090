#ifndef PLEXA_CIRCULARPLOTWIDGET_H
#define PLEXA_CIRCULARPLOTWIDGET_H

// Circular connectivity plot: the nodes of one matrix evenly spaced on a circle, each with a
// turned name label, and one spline edge per non-zero weight of the upper triangle.

// moc needs no declaration from Eigen, and reading it would be most of moc's time here.
#ifndef Q_MOC_RUN
#include <Eigen/Core>
#endif
#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPen>
#include <QPointF>
#include <QRgba64>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <vector>

#include "study.h"

class EdgeCanvas;
class MyGraphicsSimpleTextItem;
class QGraphicsSimpleTextItem;

// The tree matrix travels in the plot data as a flat column-major vector.
Q_DECLARE_METATYPE(std::vector<int>)

/// Ascending weight order of two edges ("value" property). NaN weights come first so that the
/// order stays a strict weak ordering.
bool sort_splines(const QtCharts::QSplineSeries *a, const QtCharts::QSplineSeries *b);

class CircularPlotWidget : public QGraphicsView {
  Q_OBJECT
public:
  /// Builds the view on its own scene with a 660 x 660 chart and the (hidden) weight read-out.
  explicit CircularPlotWidget(QWidget *parent = nullptr);
  ~CircularPlotWidget() override;

  /// The chart item that holds nodes, edges and labels.
  QtCharts::QChart *chart() const { return m_chart; }

  /// Node names for the next plot; missing names give empty labels.
  void setLabels(QStringList &labels);

  /// Replaces the plot with matrix m: n = rows of m nodes, one edge per non-zero m(i, j), i < j,
  /// that lies inside the matrix. O(n^2) edges, each a spline series that is not added to the
  /// chart: one item draws and answers for all of them (edgecanvas.h), and a repaint of a state
  /// drawn before costs a copy of pixels. n = 0 draws only the axes. Keeps the tree of the
  /// previous three-argument call.
  void plotMatrix(const Eigen::MatrixXf &m);
  /// Takes the tree matrix from data["mst"] (column-major std::vector<int>, empty = no tree),
  /// then plots m. Tree edges are drawn red and ignore colouring and fading.
  void plotMatrix(const Eigen::MatrixXf &m, Protocol::Condition::Type type, QVariant data);

  /// Shows or hides every label, now and in later plots.
  void toggleLabels(bool on);
  /// Marker size of the current plot's nodes only; the next plot draws them at 10 again.
  void setNodesSize(int size);
  /// Edge width from the weight (times the multiplier) or the fixed thickness; O(edges).
  void setUseWeights(bool on);
  void setThicknessMultiplier(double value);
  void setFixedThickness(float value);
  /// Jet colours of the weights instead of the default colour for ordinary edges; O(edges).
  void toggleColorizeEdges(bool on);

  /// Shows only edges with low < weight < high (strict); NaN weights stay shown. O(edges).
  void filterWeights(double low, double high);
  /// Applies the current width option to every edge, hidden ones included.
  void updateEdgesWidth();
  /// Applies the current colour option to every ordinary (non-tree) edge.
  void updateEdgesColor();
  /// Fades the ordinary edges, remembering their pens; a second fade keeps the first memory.
  void edgesFadeOut();
  /// Restores the pens remembered by edgesFadeOut.
  void edgesFadeIn();

  // Steps of a plot.
  void clear();
  void plotLabels(const QSize &size);
  void makeConnectionsSplines();
  void plotConnections();
  void plotPoints();
  void removeGridAxis();
  /// Rebuilds the labels for the given size; a label under the pointer ends its hover first.
  void updateLabelsPosition(const QSize &size);
  void updateLabelsZoom() {}
  void updateScaleButtonPosition(const QSize &) {}

  // Read access for the owner window and tests. The edges are not the chart's series: the
  // chart holds the node series only.
  const QList<QtCharts::QSplineSeries *> &edges() const { return m_edgeList; }
  const QVector<MyGraphicsSimpleTextItem *> &labelItems() const { return m_labelItems; }
  const QVector<QPointF> &nodePositions() const { return m_nodePositions; }
  const QVector<double> &nodeAngles() const { return m_nodeAngles; }
  QtCharts::QScatterSeries *nodeSeries() const { return m_nodeSeries; }
  QGraphicsSimpleTextItem *infoText() const { return m_infoText; }
  /// True while the picture that an edge hover shows (the other edges faded) is being painted
  /// between events, a slice of about 15 ms at a time, after a new state was painted; a hover
  /// then costs a copy of that picture and the hovered curve instead of painting every edge.
  bool preparingPictures() const;

public slots:
  /// A label's hover: leaves only the edges of its node on screen (never shows filtered edges).
  void hoveringLabel(bool state);
  /// An edge's hover: fades the others, draws it blue and shows its weight at its bend point.
  void highlightEdge(QPointF point, bool state);

protected:
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // Scales the view down (never up) so that the chart and every label lie inside it.
  void fitContents();
  // Shows or hides edge e (edge-list order); true when that changed.
  bool setEdgeVisible(int e, bool on);
  // Gives edge e (edge-list order) the recorded pen "pen", drawn and stored.
  void setRecordedPen(int e, const QPen &pen);
  // Ends a change of the edges' pens or visibility: a new version of the drawn state, or
  // `known` when the change provably led back to the state of that version, or the same
  // version when nothing drawn changed; then the repaint that needs.
  void finishChange(quint64 known = 0);
  // Asks the canvas, once the current event is handled, for the repaint its changes need.
  void requestEdgeRepaint();
  // The label hover of node k, without a sender.
  void hoverLabel(int k, bool state);

  QtCharts::QChart *m_chart;
  QtCharts::QScatterSeries *m_nodeSeries = nullptr;
  QHash<int, QtCharts::QSplineSeries *> m_edgeTable;
  QList<QtCharts::QSplineSeries *> m_edgeList;
  // Edge-list place of each edge by its number ("index"), for the slot a series' signal calls.
  QVector<int> m_edgePlace;
  // Draws the edges and answers the pointer for them; owned by the chart.
  EdgeCanvas *m_canvas;
  QVector<MyGraphicsSimpleTextItem *> m_labelItems;
  QGraphicsSimpleTextItem *m_infoText;
  QStringList m_labels;
  int m_nodeCount = 0;
  QVector<QPointF> m_nodePositions;
  QVector<double> m_nodeAngles;
  Eigen::MatrixXf m_matrix;
  Eigen::MatrixXi m_treeMatrix;
  bool m_hasTree = false;
  QFont m_labelFont{"Arial", 10};
  double m_markerSize = 10.0;
  QPen m_highlightPen{QColor(Qt::blue)};
  QPen m_edgePen{QColor(0, 0, 0, 30)};
  QPen m_treePen{QColor(Qt::red)};
  QColor m_defaultEdgeColor{0, 0, 0, 30};
  bool m_showLabels = true;
  bool m_useWeights = true;
  float m_thicknessMultiplier = 5.0f;
  float m_fixedThickness = 1.0f;
  bool m_colorizeEdges = false;
  QMutex m_mutex;
  int m_conditionType = 1;
  // True between a fade-out and its fade-in, so that overlapping hovers keep the saved pens.
  bool m_edgesFaded = false;
  // The edge whose hover faded the others, until its pointer leaves or it is hidden.
  QtCharts::QSplineSeries *m_hoveredEdge = nullptr;
  // The node whose label the pointer is on, or -1.
  int m_hoveredLabel = -1;

  // Versions of the drawn state (pens and visibility of the edges). Fading and a label hover
  // remember the state they started from, so that their end, when nothing else changed
  // meanwhile, comes back to that state's version and picture; fading the same state again
  // comes back to the faded version, and hovering the same label to its version.
  quint64 m_version = 1;
  // A change of pens or visibility not yet given a version.
  bool m_canvasChanged = false;
  bool m_repaintQueued = false;
  quint64 m_versionCounter = 1;
  // Paints the faded picture of the state on screen between events.
  QTimer m_prepareTimer;
  void prepareFadedPicture();
  quint64 m_fadeBase = 0;
  quint64 m_fadeVersion = 0;
  quint64 m_labelBase = 0;
  quint64 m_labelVersion = 0;
  int m_labelNode = -1;
  bool m_labelBaseShowsAll = false;

  // What hovering, filtering and sorting read of each edge, in edge-list order. It mirrors the
  // edge's dynamic properties, which stay the record that callers read: looking a property up
  // by name, for tens of thousands of edges on every hover, costs more than the hover itself.
  struct EdgeRecord {
    int from = 0;
    int to = 0;
    double value = 0.0;
    double penWidth = 0.0;  // "pen-width"
    QRgba64 cmapColour{};   // "cmap-color"
    QRgba64 fadeInColour{}; // "fadein-pen", with fadeInWidth
    float fadeInWidth = 0.0f;
    bool tree = false;
    bool filteredOut = false;
    bool filterRecorded = false; // "filtered-out" has been written
  };
  QVector<EdgeRecord> m_edgeRecords;
};

#endif
