// The circular plot window at atlas sizes (n regions, every pair connected): opening it (plot and
// first paint), hovering a node label (pointer onto the label and off again) and one page step
// of the display-range slider. Hover and step are timed without (painted = 0) and with
// (painted = 1) the repaints they cause. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtCharts/QSplineSeries>
#include <memory>
#include <random>

#include "circularplot.h"
#include "circularplotwidget.h"
#include "mygraphicssimpletextitem.h"

namespace {

// A full study matrix: symmetric, zero diagonal, weights in (0, 1).
Eigen::MatrixXf full_study(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0.001f, 1.0f);
  Eigen::MatrixXf m = Eigen::MatrixXf::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      m(i, j) = m(j, i) = uniform(random);
  return m;
}

QStringList region_names(int n) {
  QStringList names;
  for (int i = 0; i < n; ++i)
    names << QString("region_%1").arg(i);
  return names;
}

// Delivers what the last change posted, the repaint included.
void settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

struct OpenPlot {
  std::unique_ptr<CircularPlot> window = std::make_unique<CircularPlot>(nullptr);
  CircularPlotWidget *plot = window->circularWidget();

  explicit OpenPlot(const Eigen::MatrixXf &m) {
    QStringList names = region_names(static_cast<int>(m.rows()));
    window->resize(900, 900);
    plot->setLabels(names);
    window->plotMatrix(m);
    window->show();
    settle();
  }
};

int visible_edges(const CircularPlotWidget *plot) {
  int count = 0;
  for (const QtCharts::QSplineSeries *s : plot->edges())
    count += s->isVisible();
  return count;
}

void move_pointer(QWidget *viewport, const QPoint &pos) {
  QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

void BM_open(benchmark::State &state) {
  const Eigen::MatrixXf m = full_study(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    OpenPlot open(m);
    benchmark::DoNotOptimize(open.plot->edges().size());
    state.PauseTiming();
    open.window.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// Delivers the repaint of the last change; timed only in the painted variants.
void repaint(benchmark::State &state) {
  if (state.range(1)) {
    settle();
    return;
  }
  state.PauseTiming();
  settle();
  state.ResumeTiming();
}

void BM_label_hover(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  OpenPlot open(full_study(n));
  QWidget *viewport = open.plot->viewport();
  MyGraphicsSimpleTextItem *label = open.plot->labelItems().value(n / 4);
  const QPoint onLabel = open.plot->mapFromScene(label->sceneBoundingRect().center());
  const QPoint away(1, 1);
  move_pointer(viewport, away);
  settle();
  for (auto _ : state) {
    move_pointer(viewport, onLabel);
    repaint(state);
    if (visible_edges(open.plot) != n - 1)
      state.SkipWithError("the hover did not leave the node's edges alone on screen");
    move_pointer(viewport, away);
    repaint(state);
  }
  if (visible_edges(open.plot) != open.plot->edges().size())
    state.SkipWithError("leaving the label did not show every edge again");
}

void BM_span_step(benchmark::State &state) {
  OpenPlot open(full_study(static_cast<int>(state.range(0))));
  int lower = 250;
  for (auto _ : state) {
    lower = lower == 250 ? 260 : 250; // a page step of the 0..1000 slider
    open.window->displayRangeChanged(lower, 750);
    repaint(state);
  }
}

} // namespace

BENCHMARK(BM_open)->Arg(50)->Arg(100)->Arg(300)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_label_hover)
    ->ArgsProduct({{50, 100, 300}, {0, 1}})
    ->ArgNames({"n", "painted"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_span_step)
    ->ArgsProduct({{50, 100, 300}, {0, 1}})
    ->ArgNames({"n", "painted"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
