#include "mylabel.h"

MyLabel::MyLabel(QWidget *parent) : QLabel(parent) { setAttribute(Qt::WA_Hover); }

MyLabel::~MyLabel() = default;

void MyLabel::enableMouseEvents(bool on) { mouseEventsEnabled = on; }

void MyLabel::mousePressEvent(QMouseEvent *) {
  // The press is never handed on to QLabel: a swatch inside a clickable row must not start a
  // text selection or reach the parent.
  if (mouseEventsEnabled)
    emit clicked();
}

void MyLabel::enterEvent(QEvent *event) {
  if (mouseEventsEnabled && !hovered) {
    setCursor(Qt::PointingHandCursor);
    hovered = true;
    emit hoverLabel(true);
  }
  QWidget::enterEvent(event);
}

void MyLabel::leaveEvent(QEvent *event) {
  if (mouseEventsEnabled && hovered) {
    unsetCursor();
    hovered = false;
    emit hoverLabel(false);
  }
  QWidget::leaveEvent(event);
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_mylabel.cpp"
