#include "edgelayer.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>
#include <cstring>

using namespace QtCharts;

namespace {

// How many states keep their picture: the plot as it is, and the one a hover leads to.
constexpr int kPictures = 2;

// Keeps the paths an item paints, with the pen and the clip of each, and draws nothing.
class Recorder : public QPaintEngine {
public:
  Recorder() : QPaintEngine(QPaintEngine::AllFeatures) {}

  struct Stroke {
    QPainterPath path;
    QPen pen;
    QRectF clip;
  };
  QVector<Stroke> strokes;
  int otherDrawings = 0;

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState &state) override {
    const QPaintEngine::DirtyFlags dirty = state.state();
    if (dirty & DirtyPen)
      m_pen = state.pen();
    if (dirty & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
      if (!state.isClipEnabled() || state.clipOperation() == Qt::NoClip)
        m_clip = QRectF();
      else if (dirty & DirtyClipPath)
        m_clip = state.clipPath().boundingRect();
      else if (dirty & DirtyClipRegion)
        m_clip = state.clipRegion().boundingRect();
    }
  }
  void drawPath(const QPainterPath &path) override { strokes.append({path, m_pen, m_clip}); }
  void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++otherDrawings; }
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++otherDrawings; }
  void drawTextItem(const QPointF &, const QTextItem &) override { ++otherDrawings; }
  void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {
    ++otherDrawings;
  }

private:
  QPen m_pen;
  QRectF m_clip;
};

class RecordingDevice : public QPaintDevice {
public:
  mutable Recorder recorder;
  QPaintEngine *paintEngine() const override { return &recorder; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
      return 1 << 20;
    case PdmWidthMM:
    case PdmHeightMM:
      return (1 << 20) / 4;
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

// 64-bit mixing of the values that decide a picture; a collision would only show a stale
// picture of equally many edges, and needs 2^32 distinct states to become likely.
struct KeyMixer {
  quint64 key = 0x9e3779b97f4a7c15ull;
  void add(quint64 v) {
    key ^= v + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2);
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 31;
  }
  void add(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
  }
};

} // namespace

EdgeLayer::EdgeLayer(QGraphicsItem *parent) : QGraphicsItem(parent) {
  // The layer is only a picture: pointing and clicking belong to the items under it.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

void EdgeLayer::setEdges(const QList<QSplineSeries *> &edges, const QVector<QGraphicsItem *> &items) {
  clear();
  if (items.isEmpty() || items.size() != edges.size())
    return;
  m_edges = edges;
  m_items = items;
  // Among items of equal depth the older is drawn first: the layer, made before any edge,
  // thus lies under the nodes that follow the edges.
  setZValue(items.first()->zValue());
  for (QGraphicsItem *item : qAsConst(m_items))
    item->setFlag(QGraphicsItem::ItemHasNoContents, true);
  update();
}

void EdgeLayer::clear() {
  m_edges.clear();
  m_items.clear();
  m_curves.clear();
  m_pictures.clear();
  update();
}

void EdgeLayer::forgetCurves() {
  m_curves.clear();
  m_pictures.clear();
  update();
}

void EdgeLayer::handBack() {
  // While the layer drew, a hidden edge only turned its item's hover off (the widget's
  // choice, see CircularPlotWidget::setEdgeVisible); an item that paints must be hidden.
  for (int e = 0; e < m_items.size(); ++e) {
    QGraphicsItem *item = m_items[e];
    item->setFlag(QGraphicsItem::ItemHasNoContents, false);
    item->setAcceptHoverEvents(true);
    item->setVisible(m_edges[e]->isVisible());
    item->update();
  }
  clear();
}

QRectF EdgeLayer::boundingRect() const { return parentItem() ? parentItem()->boundingRect() : QRectF(); }

bool EdgeLayer::readCurves() {
  RecordingDevice device;
  QPainter painter(&device);
  QStyleOptionGraphicsItem option;
  QVector<QPainterPath> curves;
  QVector<QPolygonF> polylines;
  curves.reserve(m_items.size());
  polylines.reserve(m_items.size());
  for (int e = 0; e < m_items.size(); ++e) {
    QGraphicsItem *item = m_items[e];
    bool invertible = false;
    const QTransform toLayer = item->itemTransform(this, &invertible);
    if (!invertible || toLayer.type() > QTransform::TxTranslate)
      return false;
    device.recorder.strokes.clear();
    option.exposedRect = item->boundingRect();
    painter.save();
    item->paint(&painter, &option, nullptr);
    painter.restore();
    const QVector<Recorder::Stroke> &strokes = device.recorder.strokes;
    if (strokes.size() != 1 || device.recorder.otherDrawings != 0 || strokes[0].pen != m_edges[e]->pen())
      return false;
    const QPainterPath curve = strokes[0].path.translated(toLayer.dx(), toLayer.dy());
    // Every edge item clips to the plot area; the layer clips once for all of them.
    const QRectF clip =
        strokes[0].clip.isNull() ? QRectF() : strokes[0].clip.translated(toLayer.dx(), toLayer.dy());
    if (e == 0)
      m_clip = clip;
    else if (clip != m_clip)
      return false;
    curves.append(curve);
    polylines.append(curve.toSubpathPolygons().value(0));
  }
  m_curves = curves;
  m_polylines = polylines;
  return true;
}

quint64 EdgeLayer::stateKey() const {
  KeyMixer mixer;
  mixer.add(static_cast<quint64>(m_edges.size()));
  for (int e = 0; e < m_edges.size(); ++e) {
    const QSplineSeries *s = m_edges[e];
    if (!s->isVisible())
      continue;
    const QPen pen = s->pen();
    mixer.add(static_cast<quint64>(e));
    mixer.add(static_cast<quint64>(pen.color().rgba64()));
    mixer.add(pen.widthF());
    mixer.add(static_cast<quint64>(pen.style()) | static_cast<quint64>(pen.capStyle()) << 8 |
              static_cast<quint64>(pen.joinStyle()) << 16 | static_cast<quint64>(pen.isCosmetic()) << 24);
  }
  return mixer.key;
}

void EdgeLayer::drawEdges(QPainter *painter, bool asLines) const {
  painter->save();
  if (!m_clip.isNull())
    painter->setClipRect(m_clip, Qt::IntersectClip);
  painter->setBrush(Qt::NoBrush);
  QVector<QLineF> lines;
  for (int e = 0; e < m_edges.size(); ++e) {
    const QSplineSeries *s = m_edges[e];
    if (!s->isVisible())
      continue;
    QPen pen = s->pen();
    const QPolygonF &polyline = m_polylines[e];
    // Pens up to one pixel wide have the raster engine's fast path already.
    if (!asLines || pen.isCosmetic() || pen.widthF() <= 1.0 || pen.style() != Qt::SolidLine ||
        pen.capStyle() == Qt::RoundCap || polyline.size() < 2) {
      painter->setPen(pen);
      painter->drawPath(m_curves[e]);
      continue;
    }
    // A wide antialiased curve costs the raster engine a general outline fill; as straight
    // pieces of the flattened curve it takes the much faster path for single lines. Flat ends
    // keep translucent pieces from overlapping (the bends between them are a few degrees, so
    // the slivers they leave or share stay below a fraction of a pixel); a square end of the
    // whole curve is restored by lengthening its first and last piece. Opaque pieces keep the
    // pen's ends and overlap, which shows nothing: two flat antialiased ends that meet inside
    // a pixel only cover it in part together, a light seam across the curve.
    lines.resize(polyline.size() - 1);
    for (int k = 0; k + 1 < polyline.size(); ++k)
      lines[k] = QLineF(polyline[k], polyline[k + 1]);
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
  painter->restore();
}

void EdgeLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  if (m_items.isEmpty())
    return;
  if (m_curves.isEmpty() && !readCurves()) {
    handBack();
    return;
  }
  const QPaintDevice *device = painter->device();
  const QTransform world = painter->worldTransform();
  // A picture is kept only for plain pixel devices seen without rotation; anything else
  // (printing, a recorded picture, high-density screens) is painted directly.
  if (!device || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster ||
      device->devicePixelRatioF() != 1.0 || world.type() > QTransform::TxScale) {
    drawEdges(painter, false);
    return;
  }
  const QRect area =
      world.mapRect(boundingRect()).toAlignedRect() & QRect(0, 0, device->width(), device->height());
  if (area.isEmpty())
    return;
  const quint64 key = stateKey();
  int found = -1;
  for (int p = 0; p < m_pictures.size() && found < 0; ++p)
    if (m_pictures[p].key == key && m_pictures[p].world == world && m_pictures[p].device == area)
      found = p;
  if (found < 0) {
    Picture picture;
    picture.key = key;
    picture.world = world;
    picture.device = area;
    picture.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    QPainter onImage(&picture.image);
    onImage.setRenderHints(painter->renderHints());
    onImage.setTransform(world * QTransform::fromTranslate(-area.left(), -area.top()));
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
}
