#pragma once
// The chart set-up the line plot windows share: a bold title over the chart and an antialiased
// view that leaves its context menu to the window.

#include <QBoxLayout>
#include <QString>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

/// A new chart titled `title` (bold, 18 pixels) in a new antialiased view whose context menu
/// requests are signalled, the view appended to `layout`, which then owns both. The chart is the
/// view's `chart()`. An empty title gives an empty bold title.
QtCharts::QChartView *makeTitledChartView(const QString &title, QBoxLayout *layout);
