// Opening the matrix view of an atlas-sized study (offscreen): from the press of "Visualize" until
// the window has painted its table once. Reports the time of each opening and the peak resident
// size of the whole process; run one size per process (--benchmark_filter=/2000/) for the peak of
// that size alone.
#include "connectivityobject.h"
#include "connectivityobjectui.h"
#include "loadedstudy.h"
#include "viewmatrix.h"

#include <nodara/io.h>
#include <study.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A symmetric n x n matrix of absolute correlations with a unit diagonal, as the pipeline writes.
Eigen::MatrixXf correlations(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0, 1);
  Eigen::MatrixXf m(n, n);
  for (int i = 0; i < n; ++i) {
    m(i, i) = 1.0f;
    for (int j = i + 1; j < n; ++j)
      m(i, j) = m(j, i) = uniform(random);
  }
  return m;
}

// One study of n regions on disk, read once into a connectivity object.
struct AtlasStudy {
  QTemporaryDir dir;
  std::unique_ptr<ConnectivityObject> object;

  explicit AtlasStudy(int n) {
    Study study;
    std::vector<std::string> names;
    std::vector<int> selection;
    for (int i = 0; i < n; ++i) {
      names.push_back("region_" + std::to_string(i));
      selection.push_back(i);
    }
    study.setVOIsNames(names);
    study.setSelectedVOIs(selection);
    nodara::to_csv(correlations(n), dir.filePath("5_final_mtx_absolute.csv").toStdString());
    study.setOutputFinalFile("5_final_mtx_absolute.csv");
    LoadedStudy loaded(study, dir.path().toStdString());
    object = std::make_unique<ConnectivityObject>(&loaded, nullptr);
    object->prepare();
  }
};

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

void BM_open_matrix_view(benchmark::State &state) {
  const int n = int(state.range(0));
  AtlasStudy study(n);
  const double residentBefore = peakResidentMB();
  double cpu = 0.0;
  for (auto _ : state) {
    auto dialog = std::make_unique<ConnectivityObjectUI>(study.object.get(), nullptr);
    auto *button = dialog->findChild<QPushButton *>("pb_PlotConnMtx");
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processSeconds();
    button->click();
    auto *view = dialog->findChild<ViewMatrix *>();
    auto *table = view ? view->findChild<QTableWidget *>("tableMatrix") : nullptr;
    if (!table) {
      state.SkipWithError("the matrix view did not open");
      return;
    }
    PaintCounter counter;
    table->viewport()->installEventFilter(&counter);
    for (int k = 0; k < 100 && counter.paints == 0; ++k)
      QApplication::processEvents();
    const auto stop = std::chrono::steady_clock::now();
    cpu += processSeconds() - cpuStart;
    table->viewport()->removeEventFilter(&counter);
    if (counter.paints == 0) {
      state.SkipWithError("the matrix view never painted");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    dialog.reset();
    QApplication::processEvents();
  }
  // The processor time of the openings alone, less disturbed than the wall time on a busy machine.
  state.counters["open_cpu_ms"] = benchmark::Counter(1e3 * cpu, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_MB"] = peakResidentMB();
  state.counters["rss_before_MB"] = residentBefore;
}

BENCHMARK(BM_open_matrix_view)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
