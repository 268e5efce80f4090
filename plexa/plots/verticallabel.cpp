#include "verticallabel.h"

#include <QPainter>

VerticalLabel::VerticalLabel(QWidget *parent) : QLabel(parent) {}

VerticalLabel::VerticalLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

VerticalLabel::~VerticalLabel() = default;

QSize VerticalLabel::sizeHint() const { return QLabel::sizeHint().transposed(); }

QSize VerticalLabel::minimumSizeHint() const { return QLabel::minimumSizeHint().transposed(); }

void VerticalLabel::paintEvent(QPaintEvent *) {
  // Only the plain text is drawn: frame, alignment and rich text would need the unrotated geometry.
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.rotate(90);
  painter.drawText(0, 0, text());
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_verticallabel.cpp"
