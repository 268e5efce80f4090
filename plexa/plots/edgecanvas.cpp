#include "edgecanvas.h"

#include <QElapsedTimer>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <QtCharts/QScatterSeries>
#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// How many states keep their picture: the plot as it is, faded under a hovered edge, and the
// edges of one hovered label.
constexpr int kPictures = 3;

// The chart's value range in both directions (the widget gives every series 0..640).
constexpr double kValueSide = 640.0;

// Squared distance from p to the segment a-b.
double segmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = ax + t * dx - px, ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

} // namespace

EdgeCanvas::EdgeCanvas(QChart *chart) : QGraphicsItem(chart), m_chart(chart) {
  // Clicks belong to the items under the canvas; only the pointer's position matters here.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(true);
}

void EdgeCanvas::clear() {
  m_series.clear();
  m_knots.clear();
  m_colour.clear();
  m_width.clear();
  m_visible.clear();
  m_bezier.clear();
  m_lineStart.clear();
  m_line.clear();
  m_box.clear();
  m_geometryValid = false;
  m_highlight = -1;
  m_pointed = -1;
  m_lastAnswer = -2;
  ++m_hitSerial;
  m_pictures.clear();
  m_job = Job();
  m_requestedVersion = ~0ull;
  update();
}

void EdgeCanvas::reserve(int count) {
  m_series.reserve(count);
  m_knots.reserve(6 * static_cast<size_t>(count));
  m_colour.reserve(count);
  m_width.reserve(count);
  m_visible.reserve(count);
}

void EdgeCanvas::appendEdge(QSplineSeries *series, QPointF from, QPointF bend, QPointF to, const QPen &pen) {
  m_series.push_back(series);
  for (const QPointF &p : {from, bend, to}) {
    m_knots.push_back(static_cast<float>(p.x()));
    m_knots.push_back(static_cast<float>(p.y()));
  }
  m_colour.push_back(pen.color().rgba64());
  m_width.push_back(static_cast<float>(pen.widthF()));
  m_visible.push_back(1);
  m_geometryValid = false;
  ++m_hitSerial;
}

QPen EdgeCanvas::pen(int e) const {
  QPen pen{QColor(m_colour[e])};
  pen.setWidthF(m_width[e]);
  return pen;
}

bool EdgeCanvas::setPen(int e, const QPen &pen) {
  const QRgba64 colour = pen.color().rgba64();
  const float width = static_cast<float>(pen.widthF());
  if (m_colour[e] == colour && m_width[e] == width)
    return false;
  const bool reachChanged = m_width[e] != width;
  m_colour[e] = colour;
  m_width[e] = width;
  if (reachChanged)
    ++m_hitSerial;
  return true;
}

bool EdgeCanvas::setEdgeVisible(int e, bool on) {
  if ((m_visible[e] != 0) == on)
    return false;
  m_visible[e] = on;
  ++m_hitSerial;
  if (!on && e == m_pointed)
    m_pointed = -1;
  return true;
}

void EdgeCanvas::setHighlight(int e, const QPen &pen) {
  m_highlight = e;
  m_highlightPen = pen;
}

QRectF EdgeCanvas::boundingRect() const { return m_chart->boundingRect(); }

void EdgeCanvas::ensureGeometry(qreal flattening) const {
  const QRectF area = m_chart->plotArea();
  if (flattening <= 0)
    flattening = m_flattening;
  if (m_geometryValid && area == m_geometryArea && flattening == m_flattening)
    return;
  m_geometryArea = area;
  m_flattening = flattening;
  const QTransform toDevice = QTransform::fromScale(flattening, flattening);
  m_geometryValid = true;
  ++m_geometrySerial;
  // Positions as the chart maps values for its series (all of them share the 0..640 range).
  const QPointF zero = m_chart->mapToPosition(QPointF(0, 0));
  const QPointF side = m_chart->mapToPosition(QPointF(kValueSide, kValueSide));
  m_origin = zero;
  m_scale = QPointF((side.x() - zero.x()) / kValueSide, (side.y() - zero.y()) / kValueSide);

  const size_t n = m_series.size();
  m_bezier.assign(14 * n, 0.0f);
  m_box.assign(4 * n, 0.0f);
  m_lineStart.assign(n + 1, 0);
  m_line.clear();
  QPolygonF flat;
  for (size_t e = 0; e < n; ++e) {
    const float *k = &m_knots[6 * e];
    QPointF knot[3];
    for (int i = 0; i < 3; ++i)
      knot[i] = QPointF(m_origin.x() + k[2 * i] * m_scale.x(), m_origin.y() + k[2 * i + 1] * m_scale.y());
    // The chart's spline through three points: the two cubic pieces whose first derivatives
    // agree at the middle point and whose second derivatives vanish at both ends.
    const QPointF rhs0 = knot[0] + 2.0 * knot[1];
    const QPointF rhs1 = (8.0 * knot[1] + knot[2]) / 2.0;
    const QPointF first1 = (rhs1 - rhs0 / 2.0) / 3.0;
    const QPointF first0 = rhs0 / 2.0 - first1 / 2.0;
    const QPointF second0 = 2.0 * knot[1] - first1;
    const QPointF second1 = (knot[2] + first1) / 2.0;
    const QPointF points[7] = {knot[0], first0, second0, knot[1], first1, second1, knot[2]};
    float *b = &m_bezier[14 * e];
    for (int i = 0; i < 7; ++i) {
      b[2 * i] = static_cast<float>(points[i].x());
      b[2 * i + 1] = static_cast<float>(points[i].y());
    }
    // The same flattening that the painter would apply to the curve on the device.
    flat = curve(static_cast<int>(e)).toSubpathPolygons(toDevice).value(0);
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const QPointF &p : qAsConst(flat)) {
      const float x = static_cast<float>(p.x() / flattening), y = static_cast<float>(p.y() / flattening);
      m_line.push_back(x);
      m_line.push_back(y);
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    m_lineStart[e + 1] = static_cast<quint32>(m_line.size() / 2);
    float *box = &m_box[4 * e];
    box[0] = minX;
    box[1] = minY;
    box[2] = maxX;
    box[3] = maxY;
  }
  m_line.shrink_to_fit();
  m_lastAnswer = -2;
}

QPainterPath EdgeCanvas::curve(int e) const {
  const float *b = &m_bezier[14 * static_cast<size_t>(e)];
  QPainterPath path(QPointF(b[0], b[1]));
  path.cubicTo(QPointF(b[2], b[3]), QPointF(b[4], b[5]), QPointF(b[6], b[7]));
  path.cubicTo(QPointF(b[8], b[9]), QPointF(b[10], b[11]), QPointF(b[12], b[13]));
  return path;
}

QRectF EdgeCanvas::edgeBounds(int e, qreal width) const {
  const float *box = &m_box[4 * static_cast<size_t>(e)];
  const qreal margin = width / 2 + 2;
  return QRectF(QPointF(box[0], box[1]), QPointF(box[2], box[3])).adjusted(-margin, -margin, margin, margin);
}

void EdgeCanvas::drawEdge(QPainter *painter, int e, QPen pen, bool asLines, QVector<QLineF> &lines) const {
  const quint32 start = m_lineStart[e], end = m_lineStart[e + 1];
  // Pens up to one pixel wide have the raster engine's fast path already.
  if (!asLines || pen.widthF() <= 1.0 || end - start < 2) {
    painter->setPen(pen);
    painter->drawPath(curve(e));
    return;
  }
  // A wide antialiased curve costs the raster engine a general outline fill; as straight
  // pieces of the flattened curve it takes the much faster path for single lines. Flat ends
  // keep translucent pieces from overlapping (the bends between them are a few degrees, so
  // the slivers they leave or share stay below a fraction of a pixel); the square end of the
  // whole curve is restored by lengthening its first and last piece. Opaque pieces keep the
  // pen's ends and overlap, which shows nothing: two flat antialiased ends that meet inside
  // a pixel only cover it in part together, a light seam across the curve.
  const float *p = &m_line[2 * static_cast<size_t>(start)];
  const int pieces = static_cast<int>(end - start) - 1;
  lines.resize(pieces);
  for (int k = 0; k < pieces; ++k)
    lines[k] = QLineF(p[2 * k], p[2 * k + 1], p[2 * k + 2], p[2 * k + 3]);
  if (!pen.brush().isOpaque()) {
    if (pen.capStyle() == Qt::SquareCap) {
      const qreal half = pen.widthF() / 2;
      // Moves `end` away from `other` by half the pen's width.
      const auto lengthen = [half](const QPointF &end, const QPointF &other) {
        const qreal length = QLineF(other, end).length();
        return length > 0 ? end + (end - other) * (half / length) : end;
      };
      lines.first().setP1(lengthen(lines.first().p1(), lines.first().p2()));
      lines.last().setP2(lengthen(lines.last().p2(), lines.last().p1()));
    }
    pen.setCapStyle(Qt::FlatCap);
  }
  painter->setPen(pen);
  painter->drawLines(lines);
}

void EdgeCanvas::drawEdges(QPainter *painter, bool asLines, int from, int to, const Job *recolouring) const {
  painter->save();
  painter->setClipRect(m_geometryArea, Qt::IntersectClip);
  painter->setBrush(Qt::NoBrush);
  QVector<QLineF> lines;
  for (int e = from; e < std::min(to, count()); ++e) {
    if (!m_visible[e])
      continue;
    QPen pen = this->pen(e);
    if (recolouring && recolouring->recolour[e])
      pen.setColor(QColor(recolouring->colour));
    drawEdge(painter, e, pen, asLines, lines);
  }
  painter->restore();
}

QTransform EdgeCanvas::Picture::imageTransform() const {
  return world * QTransform::fromTranslate(-area.left(), -area.top());
}

void EdgeCanvas::drawHighlight(QPainter *painter, bool asLines) const {
  if (m_highlight < 0 || m_highlight >= count() || !m_visible[m_highlight])
    return;
  painter->save();
  painter->setClipRect(m_geometryArea, Qt::IntersectClip);
  painter->setBrush(Qt::NoBrush);
  QVector<QLineF> lines;
  drawEdge(painter, m_highlight, m_highlightPen, asLines, lines);
  painter->restore();
}

void EdgeCanvas::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  if (m_series.empty())
    return;
  const QPaintDevice *device = painter->device();
  const QTransform world = painter->worldTransform();
  // Flattened for the device's pixels; a view scaled down keeps the flattening of its chart
  // units, so that the curves do not change with the window's size.
  ensureGeometry(device ? std::max(1.0, world.m11() * device->devicePixelRatioF()) : 1.0);
  // A picture is kept only for pixel devices seen without rotation; anything else (printing,
  // a recorded picture) is painted directly, with the exact curves.
  if (!device || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster ||
      world.type() > QTransform::TxScale) {
    drawEdges(painter, false);
    drawHighlight(painter, false);
    return;
  }
  const QRect area = world.mapRect(boundingRect()).toAlignedRect();
  if (area.isEmpty())
    return;
  const qreal ratio = device->devicePixelRatioF();
  int found = -1;
  for (int p = 0; p < m_pictures.size() && found < 0; ++p) {
    const Picture &picture = m_pictures[p];
    if (picture.version == m_version && picture.geometry == m_geometrySerial && picture.world == world &&
        picture.area == area && picture.ratio == ratio)
      found = p;
  }
  if (found < 0 && m_job.active && m_job.picture.version == m_version &&
      m_job.picture.geometry == m_geometrySerial && m_job.picture.world == world &&
      m_job.picture.area == area && m_job.picture.ratio == ratio) {
    // The state being prepared is wanted now: only what is left of it is painted.
    continuePreparing(0);
    for (int p = 0; p < m_pictures.size() && found < 0; ++p)
      if (m_pictures[p].version == m_version && m_pictures[p].area == area)
        found = p;
    if (found > 0)
      m_pictures.move(found, 0);
  }
  const bool made = found < 0;
  if (found < 0) {
    Picture picture;
    picture.version = m_version;
    picture.geometry = m_geometrySerial;
    picture.world = world;
    picture.area = area;
    picture.ratio = ratio;
    picture.hints = painter->renderHints();
    // Made at the device's pixel ratio, so that copying it is a copy of pixels.
    picture.image =
        QImage(static_cast<int>(std::ceil(area.width() * ratio)),
               static_cast<int>(std::ceil(area.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    picture.image.setDevicePixelRatio(ratio);
    picture.image.fill(Qt::transparent);
    QPainter onImage(&picture.image);
    onImage.setRenderHints(painter->renderHints());
    onImage.setTransform(picture.imageTransform());
    drawEdges(&onImage, true);
    onImage.end();
    m_pictures.prepend(picture);
    while (m_pictures.size() > kPictures)
      m_pictures.removeLast();
  } else if (found > 0) {
    m_pictures.move(found, 0);
  }
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->drawImage(area.topLeft(), m_pictures.first().image);
  painter->restore();
  drawHighlight(painter, true);
  if (made && m_pictureMade)
    m_pictureMade();
}

void EdgeCanvas::keepPicture(const Picture &picture, int at) {
  m_pictures.insert(std::min(at, static_cast<int>(m_pictures.size())), picture);
  while (m_pictures.size() > kPictures)
    m_pictures.removeLast();
}

void EdgeCanvas::prepareRecoloured(quint64 base, quint64 version, QRgba64 colour,
                                   std::vector<char> recolour) {
  if (m_job.active && m_job.base == base && m_job.picture.version == version)
    return;
  m_job = Job();
  const Picture *from = nullptr;
  for (const Picture &picture : qAsConst(m_pictures)) {
    if (picture.version == version && picture.geometry == m_geometrySerial)
      return;
    if (!from && picture.version == base && picture.geometry == m_geometrySerial)
      from = &picture;
  }
  if (!from || recolour.size() != m_series.size())
    return;
  m_job.active = true;
  m_job.base = base;
  m_job.picture = *from;
  m_job.picture.version = version;
  m_job.picture.image = QImage(from->image.size(), QImage::Format_ARGB32_Premultiplied);
  m_job.picture.image.setDevicePixelRatio(from->ratio);
  m_job.picture.image.fill(Qt::transparent);
  m_job.colour = colour;
  m_job.recolour = std::move(recolour);
}

bool EdgeCanvas::continuePreparing(int budgetMs) {
  if (!m_job.active)
    return false;
  // What is painted so far holds for the prepared state only while the pens and visibility
  // are those of its base or its own.
  if ((m_version != m_job.base && m_version != m_job.picture.version) || !m_geometryValid ||
      m_job.picture.geometry != m_geometrySerial) {
    m_job = Job();
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  QPainter onImage(&m_job.picture.image);
  onImage.setRenderHints(m_job.picture.hints);
  onImage.setTransform(m_job.picture.imageTransform());
  // Slices of the same order of curves, with the same clip and pens, as one paint of the state.
  constexpr int slice = 64;
  const int n = count();
  while (m_job.next < n) {
    drawEdges(&onImage, true, m_job.next, m_job.next + slice, &m_job);
    m_job.next += slice;
    if (budgetMs > 0 && clock.elapsed() >= budgetMs)
      break;
  }
  onImage.end();
  if (m_job.next < n)
    return true;
  const Picture done = m_job.picture;
  m_job = Job();
  keepPicture(done, 1);
  return false;
}

void EdgeCanvas::requestRepaint() {
  QRectF highlightBounds;
  if (m_highlight >= 0 && m_highlight < count() && m_visible[m_highlight] && m_geometryValid)
    highlightBounds = edgeBounds(m_highlight, m_highlightPen.widthF());
  const bool highlightChanged =
      m_highlight != m_requestedHighlight || highlightBounds != m_requestedHighlightBounds;
  if (m_version != m_requestedVersion) {
    update();
  } else if (highlightChanged) {
    // The picture stays: only the old and the new highlighted curve are painted again.
    if (!m_geometryValid) {
      update();
    } else {
      if (!m_requestedHighlightBounds.isNull())
        update(m_requestedHighlightBounds);
      if (!highlightBounds.isNull())
        update(highlightBounds);
    }
  }
  m_requestedVersion = m_version;
  m_requestedHighlight = m_highlight;
  m_requestedHighlightBounds = highlightBounds;
}

int EdgeCanvas::edgeAt(const QPointF &point) const {
  if (m_series.empty())
    return -1;
  ensureGeometry();
  const double px = point.x(), py = point.y();
  for (int e = count() - 1; e >= 0; --e) {
    if (!m_visible[e])
      continue;
    const double reach = std::max(m_width[e] / 2.0, m_pixelSize);
    const float *box = &m_box[4 * static_cast<size_t>(e)];
    if (px < box[0] - reach || px > box[2] + reach || py < box[1] - reach || py > box[3] + reach)
      continue;
    const double reach2 = reach * reach;
    const float *p = &m_line[2 * static_cast<size_t>(m_lineStart[e])];
    const int points = static_cast<int>(m_lineStart[e + 1] - m_lineStart[e]);
    for (int k = 0; k + 1 < points; ++k)
      if (segmentDistance2(px, py, p[2 * k], p[2 * k + 1], p[2 * k + 2], p[2 * k + 3]) <= reach2)
        return e;
  }
  return -1;
}

bool EdgeCanvas::contains(const QPointF &point) const {
  // The scene asks for every pointer move; the hover event that follows asks again.
  if (m_lastAnswer == -2 || m_lastAnswerKey != m_hitSerial || m_lastQuery != point) {
    m_lastQuery = point;
    m_lastAnswer = edgeAt(point);
    m_lastAnswerKey = m_hitSerial;
  }
  return m_lastAnswer >= 0;
}

bool EdgeCanvas::collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const {
  const QRectF box = path.boundingRect();
  // The reach of an edge is a pixel at least, so the pixel's centre stands for the pixel.
  if (box.width() <= 2 * m_pixelSize && box.height() <= 2 * m_pixelSize)
    return contains(box.center());
  return QGraphicsItem::collidesWithPath(path, mode);
}

QPointF EdgeCanvas::toValue(const QPointF &position) const {
  return QPointF(m_scale.x() != 0 ? (position.x() - m_origin.x()) / m_scale.x() : 0.0,
                 m_scale.y() != 0 ? (position.y() - m_origin.y()) / m_scale.y() : 0.0);
}

void EdgeCanvas::pointAt(const QPointF &point) {
  contains(point);
  const int e = m_lastAnswer;
  if (e == m_pointed)
    return;
  const int old = m_pointed;
  m_pointed = e;
  const QPointF value = toValue(point);
  // A receiver may change the plot: each series is looked up after the one before was told.
  if (old >= 0 && old < count())
    emit m_series[old]->hovered(value, false);
  if (e >= 0 && e < count() && m_pointed == e)
    emit m_series[e]->hovered(value, true);
}

void EdgeCanvas::hoverEnterEvent(QGraphicsSceneHoverEvent *event) { pointAt(event->pos()); }

void EdgeCanvas::hoverMoveEvent(QGraphicsSceneHoverEvent *event) { pointAt(event->pos()); }

void EdgeCanvas::hoverLeaveEvent(QGraphicsSceneHoverEvent *event) {
  const int old = m_pointed;
  m_pointed = -1;
  if (old >= 0 && old < count())
    emit m_series[old]->hovered(toValue(event->pos()), false);
}
