#include "qxtspanslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

QxtSpanSlider::QxtSpanSlider(QWidget *parent) : QxtSpanSlider(Qt::Horizontal, parent) {}

QxtSpanSlider::QxtSpanSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {
  lower = minimum();
  upper = maximum();
  // A new range pulls both handles inside it, so the span never reports values off the scale.
  connect(this, &QSlider::rangeChanged, this, [this](int, int) { keepInRange(); });
}

QxtSpanSlider::~QxtSpanSlider() = default;

int QxtSpanSlider::lowerValue() const { return lower; }

int QxtSpanSlider::upperValue() const { return upper; }

void QxtSpanSlider::setSpan(int newLower, int newUpper) {
  newLower = std::clamp(newLower, minimum(), maximum());
  newUpper = std::clamp(newUpper, minimum(), maximum());
  if (newLower > newUpper)
    std::swap(newLower, newUpper);
  if (newLower == lower && newUpper == upper)
    return;
  lower = newLower;
  upper = newUpper;
  update();
  emit spanChanged(lower, upper);
}

void QxtSpanSlider::setLowerValue(int value) { setSpan(std::min(value, upper), upper); }

void QxtSpanSlider::setUpperValue(int value) { setSpan(lower, std::max(value, lower)); }

// The handles never cross, so clamping both to the new range is exactly what setSpan does.
void QxtSpanSlider::keepInRange() { setSpan(lower, upper); }

void QxtSpanSlider::initStyleOption(QStyleOptionSlider *option, int position) const {
  QSlider::initStyleOption(option);
  option->sliderPosition = position;
  option->sliderValue = position;
}

QRect QxtSpanSlider::handleRect(int position) const {
  QStyleOptionSlider option;
  initStyleOption(&option, position);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int QxtSpanSlider::valueAt(const QPoint &point) const {
  QStyleOptionSlider option;
  initStyleOption(&option, lower);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = handleRect(lower);
  int span, offset;
  if (orientation() == Qt::Horizontal) {
    span = groove.width() - handle.width();
    offset = point.x() - groove.x() - handle.width() / 2;
  } else {
    span = groove.height() - handle.height();
    offset = point.y() - groove.y() - handle.height() / 2;
  }
  return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, std::max(span, 1), option.upsideDown);
}

int QxtSpanSlider::pick(const QPoint &point) const {
  return orientation() == Qt::Horizontal ? point.x() : point.y();
}

void QxtSpanSlider::mousePressEvent(QMouseEvent *event) {
  if (minimum() == maximum() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QRect lowerRect = handleRect(lower);
  const QRect upperRect = handleRect(upper);
  // When both handles sit on one spot the last one moved is picked first, so a handle pushed
  // against the other can always be pulled back.
  const bool onLower = lowerRect.contains(event->pos());
  const bool onUpper = upperRect.contains(event->pos());
  if (onLower && onUpper)
    pressed = lastPressed;
  else if (onLower)
    pressed = Handle::Lower;
  else if (onUpper)
    pressed = Handle::Upper;
  else {
    // A press on the groove moves the nearer handle there.
    const int value = valueAt(event->pos());
    if (value < lower)
      pressed = Handle::Lower;
    else if (value > upper)
      pressed = Handle::Upper;
    else
      pressed = value - lower <= upper - value ? Handle::Lower : Handle::Upper;
    if (pressed == Handle::Lower)
      setLowerValue(value);
    else
      setUpperValue(value);
  }
  lastPressed = pressed;
  const QRect rect = handleRect(pressed == Handle::Lower ? lower : upper);
  grabOffset = pick(event->pos()) - pick(rect.center());
  setSliderDown(true);
  event->accept();
}

void QxtSpanSlider::mouseMoveEvent(QMouseEvent *event) {
  if (pressed == Handle::None) {
    event->ignore();
    return;
  }
  QPoint point = event->pos();
  if (orientation() == Qt::Horizontal)
    point.rx() -= grabOffset;
  else
    point.ry() -= grabOffset;
  const int value = valueAt(point);
  if (pressed == Handle::Lower)
    setLowerValue(value);
  else
    setUpperValue(value);
  event->accept();
}

void QxtSpanSlider::mouseReleaseEvent(QMouseEvent *event) {
  pressed = Handle::None;
  setSliderDown(false);
  update();
  event->accept();
}

void QxtSpanSlider::keyPressEvent(QKeyEvent *event) {
  // The arrow keys move the handle that was used last; QSlider's own value plays no part.
  int step = 0;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Down:
    step = -singleStep();
    break;
  case Qt::Key_Right:
  case Qt::Key_Up:
    step = singleStep();
    break;
  case Qt::Key_PageDown:
    step = -pageStep();
    break;
  case Qt::Key_PageUp:
    step = pageStep();
    break;
  default:
    event->ignore();
    return;
  }
  if (lastPressed == Handle::Lower)
    setLowerValue(lower + step);
  else
    setUpperValue(upper + step);
  event->accept();
}

void QxtSpanSlider::paintEvent(QPaintEvent *) {
  QPainter painter(this);

  QStyleOptionSlider option;
  initStyleOption(&option, lower);
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);

  // The span: a band over the groove between the two handle centres.
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QPoint from = handleRect(lower).center();
  const QPoint to = handleRect(upper).center();
  QRect band;
  if (orientation() == Qt::Horizontal) {
    const int h = std::max(groove.height() / 3, 2);
    band = QRect(QPoint(std::min(from.x(), to.x()), groove.center().y() - h / 2),
                 QPoint(std::max(from.x(), to.x()), groove.center().y() + h / 2));
  } else {
    const int w = std::max(groove.width() / 3, 2);
    band = QRect(QPoint(groove.center().x() - w / 2, std::min(from.y(), to.y())),
                 QPoint(groove.center().x() + w / 2, std::max(from.y(), to.y())));
  }
  painter.fillRect(band, palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid));

  for (const auto &[value, handle] : {std::pair{lower, Handle::Lower}, std::pair{upper, Handle::Upper}}) {
    QStyleOptionSlider handleOption;
    initStyleOption(&handleOption, value);
    handleOption.subControls = QStyle::SC_SliderHandle;
    if (pressed == handle) {
      handleOption.activeSubControls = QStyle::SC_SliderHandle;
      handleOption.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &handleOption, &painter, this);
  }
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_qxtspanslider.cpp"
