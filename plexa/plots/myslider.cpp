#include "myslider.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>

MySlider::MySlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

MySlider::~MySlider() = default;

void MySlider::setStrings(QStringList strings) {
  m_strings = strings;
  qDebug() << "";
  qDebug() << "";
  qDebug() << "";
  qDebug() << m_strings;
  qDebug() << "";
  qDebug() << "";
  qDebug() << "";
  setMaximum(m_strings.size());
}

void MySlider::paintEvent(QPaintEvent *event) {
  QSlider::paintEvent(event);
  if (m_strings.isEmpty())
    return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::black));
  const int interval = tickInterval() > 0 ? tickInterval() : 1;
  const int count = (maximum() - minimum()) / interval;
  if (orientation() != Qt::Horizontal || count < 0)
    return;
  const QFontMetrics metrics(font());
  // One condition gives count 0: all names then share the left end instead of a division by 0.
  const int step = count > 0 ? width() / count : 0;
  for (int i = 0; i <= count && i < m_strings.size(); ++i) {
    const int value = minimum() + interval * i;
    const int w = metrics.horizontalAdvance(QString::number(value));
    painter.save();
    painter.translate(i * step - w / 2, 0);
    painter.rotate(90);
    painter.drawText(0, 0, m_strings[i]);
    painter.restore();
  }
}

// moc's code for this file's classes: built here, on the headers already read, rather than in a
// file of its own that would read them all again.
#include "moc_myslider.cpp"
