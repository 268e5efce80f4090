// Matrix CSV writing and reading of a 1000 x 1000 connectivity-sized matrix.
#include "nodara/io.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

namespace {

Eigen::MatrixXf random_matrix(Eigen::Index n) {
  std::mt19937 random(42);
  std::uniform_real_distribution<float> uniform(-1, 1);
  Eigen::MatrixXf m(n, n);
  for (Eigen::Index k = 0; k < m.size(); ++k)
    m.data()[k] = uniform(random);
  return m;
}

std::string scratch_path() { return "/tmp/bench_io_" + std::to_string(getpid()) + ".csv"; }

void BM_to_csv(benchmark::State &state) {
  const Eigen::MatrixXf m = random_matrix(state.range(0));
  const std::string path = scratch_path();
  for (auto _ : state)
    benchmark::DoNotOptimize(nodara::to_csv(m, path));
  state.SetItemsProcessed(state.iterations() * m.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_to_csv)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_from_csv(benchmark::State &state) {
  const Eigen::MatrixXf m = random_matrix(state.range(0));
  const std::string path = scratch_path();
  nodara::to_csv(m, path);
  for (auto _ : state)
    benchmark::DoNotOptimize(nodara::from_csv(path));
  state.SetItemsProcessed(state.iterations() * m.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_from_csv)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
