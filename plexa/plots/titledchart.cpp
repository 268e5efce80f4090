/*
 * Builds the titled chart view that both line plot windows use.
 */
#include "titledchart.h"

#include <QFont>
#include <QPainter>

using namespace QtCharts;

QChartView *makeTitledChartView(const QString &title, QBoxLayout *layout) {
  auto *chart = new QChart();
  chart->setTitle(QString("<b>%1</b>").arg(title));
  QFont font = chart->titleFont();
  font.setPixelSize(18);
  font.setWeight(QFont::Bold);
  chart->setTitleFont(font);

  auto *view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing, true);
  // The view then signals customContextMenuRequested instead of showing a menu, so each window
  // supplies its own.
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(view);
  return view;
}
