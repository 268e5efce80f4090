#include "viewmatrixtable.h"

#include <QPainter>

ViewMatrixTable::ViewMatrixTable(QWidget *parent) : QTableWidget(parent) {}

ViewMatrixTable::~ViewMatrixTable() = default;

void ViewMatrixTable::leaveEvent(QEvent *event) {
  QTableWidget::leaveEvent(event);
  emit mouseLeave();
}

VerticalHeaderView::VerticalHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent) {}

VerticalHeaderView::~VerticalHeaderView() = default;

QSize VerticalHeaderView::sizeHint() const { return QHeaderView::sizeHint().transposed(); }

QSize VerticalHeaderView::minimumSizeHint() const {
  return QAbstractScrollArea::minimumSizeHint().transposed();
}

void VerticalHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
  painter->save();
  // Paint into a section turned about its top-right corner, so the label reads downwards.
  painter->translate(rect.x() + rect.width(), rect.y());
  painter->rotate(90);
  QHeaderView::paintSection(painter, QRect(0, 0, rect.height(), rect.width()), logicalIndex);
  painter->restore();
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_viewmatrixtable.cpp"
