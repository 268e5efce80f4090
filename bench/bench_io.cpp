// Matrix CSV writing and reading of a 1000 x 1000 connectivity-sized matrix, and the number
// formatting alone beside the C library's "%g" on the same values.
#include "nodara/io.h"

#include <eigen_extensions>

#include "../nodara/src/number_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Correlation-like values (uniform in [-1, 1]) or standard normal ones.
enum Values { correlations, normal };

Eigen::MatrixXf random_matrix(Eigen::Index n, Values kind) {
  std::mt19937 random(42);
  std::uniform_real_distribution<float> uniform(-1, 1);
  std::normal_distribution<float> gauss(0, 1);
  Eigen::MatrixXf m(n, n);
  for (Eigen::Index k = 0; k < m.size(); ++k)
    m.data()[k] = kind == correlations ? uniform(random) : gauss(random);
  return m;
}

std::string scratch_path() { return "/tmp/bench_io_" + std::to_string(getpid()) + ".csv"; }

void BM_to_csv(benchmark::State &state) {
  const Eigen::MatrixXf m = random_matrix(state.range(0), static_cast<Values>(state.range(1)));
  const std::string path = scratch_path();
  for (auto _ : state)
    benchmark::DoNotOptimize(nodara::to_csv(m, path));
  state.SetItemsProcessed(state.iterations() * m.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_to_csv)
    ->ArgNames({"n", "normal"})
    ->Args({1000, correlations})
    ->Args({1000, normal})
    ->Unit(benchmark::kMillisecond);

// A run writes one such voxels-by-volumes matrix per VOI (500 voxels, 300 volumes, values of a
// signal in the hundreds), each call on its own: what a call costs beyond its numbers counts here.
void BM_to_csv_time_courses(benchmark::State &state) {
  std::mt19937 random(42);
  std::uniform_real_distribution<float> signal(0, 1000);
  Eigen::MatrixXf m(state.range(0), state.range(1));
  for (Eigen::Index k = 0; k < m.size(); ++k)
    m.data()[k] = signal(random);
  const std::string path = scratch_path();
  for (auto _ : state)
    benchmark::DoNotOptimize(nodara::to_csv(m, path));
  state.SetItemsProcessed(state.iterations() * m.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_to_csv_time_courses)
    ->ArgNames({"voxels", "volumes"})
    ->Args({500, 300})
    ->Unit(benchmark::kMillisecond);

void BM_from_csv(benchmark::State &state) {
  const Eigen::MatrixXf m = random_matrix(state.range(0), correlations);
  const std::string path = scratch_path();
  nodara::to_csv(m, path);
  for (auto _ : state)
    benchmark::DoNotOptimize(nodara::from_csv(path));
  state.SetItemsProcessed(state.iterations() * m.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_from_csv)->Arg(1000)->Unit(benchmark::kMillisecond);

// Formatting only, into a buffer: the library's writer and snprintf("%g").
template <bool library> void BM_format(benchmark::State &state) {
  const Eigen::MatrixXf m = random_matrix(1000, static_cast<Values>(state.range(0)));
  std::vector<char> text(static_cast<std::size_t>(m.size()) * 16 + nodara::detail::g6_scratch);
  for (auto _ : state) {
    char *out = text.data();
    for (Eigen::Index k = 0; k < m.size(); ++k) {
      if (library)
        out = nodara::detail::write_g6(out, m.data()[k]);
      else
        out += std::snprintf(out, 16, "%g", static_cast<double>(m.data()[k]));
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * m.size());
}
BENCHMARK(BM_format<true>)->ArgName("normal")->Arg(correlations)->Arg(normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_format<false>)->ArgName("normal")->Arg(correlations)->Arg(normal)->Unit(benchmark::kMillisecond);

// A .eig header of 0 rows and a number of columns, with no coefficients: the read answers from the
// header alone, so the longest side a header can give (2^31 - 1) costs what a side of 3 does.
void BM_eig_without_coefficients(benchmark::State &state) {
  const std::int32_t header[3] = {4, 0, static_cast<std::int32_t>(state.range(0))};
  const std::string bytes(reinterpret_cast<const char *>(header), sizeof header);
  Eigen::MatrixXf m;
  for (auto _ : state) {
    std::istringstream in(bytes);
    benchmark::DoNotOptimize(eigen_extensions::deserialize(in, &m));
  }
}
BENCHMARK(BM_eig_without_coefficients)->ArgName("cols")->Arg(3)->Arg(2147483647);

} // namespace

BENCHMARK_MAIN();
