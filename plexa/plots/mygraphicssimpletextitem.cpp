#include "mygraphicssimpletextitem.h"

#include <QCursor>

MyGraphicsSimpleTextItem::MyGraphicsSimpleTextItem(QGraphicsItem *parent) : QGraphicsTextItem(parent) {
  setDefaultTextColor(Qt::black);
}

MyGraphicsSimpleTextItem::MyGraphicsSimpleTextItem(const QString &text, QGraphicsItem *parent)
    : QGraphicsTextItem(text, parent) {}

MyGraphicsSimpleTextItem::~MyGraphicsSimpleTextItem() = default;

int MyGraphicsSimpleTextItem::type() const { return QGraphicsItem::UserType + 1; }

void MyGraphicsSimpleTextItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event) {
  QGraphicsTextItem::hoverEnterEvent(event);
  if (!hovered) {
    hovered = true;
    setCursor(Qt::PointingHandCursor);
    emit hovering(true);
  }
}

void MyGraphicsSimpleTextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event) {
  QGraphicsTextItem::hoverLeaveEvent(event);
  if (hovered) {
    hovered = false;
    unsetCursor();
    emit hovering(false);
  }
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_mygraphicssimpletextitem.cpp"
