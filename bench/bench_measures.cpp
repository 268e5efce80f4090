// Graph measures on dense |correlation|-like matrices of the sizes studies produce. The measures
// print diagnostics to standard output; the benchmarks send it to /dev/null so that the formatting
// is measured but no terminal is.
#include "nodara/measures.h"
#include "nodara/mst.h"
#include "nodara/paths.h"

#include "matrices.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

namespace {

template <typename F> void run(benchmark::State &state, F measure) {
  const Eigen::MatrixXf W = bench::abs_correlation(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(measure(W));
}

void BM_shortest_paths(benchmark::State &s) {
  run(s, [](const Eigen::MatrixXf &W) { return nodara::shortest_paths(W, true); });
}
void BM_nodal_global_efficiency(benchmark::State &s) { run(s, nodara::nodal_global_efficiency); }
void BM_local_efficiency(benchmark::State &s) { run(s, nodara::local_efficiency); }
void BM_clustering_coeff(benchmark::State &s) { run(s, nodara::clustering_coeff); }
void BM_eigenvector_centrality(benchmark::State &s) { run(s, nodara::eigenvector_centrality); }
void BM_minimum_spanning_tree(benchmark::State &s) {
  run(s, [](const Eigen::MatrixXf &W) { return nodara::mst::minimum_spanning_tree(W, false, true); });
}

#define SIZES ->Arg(64)->Arg(128)->Arg(256)->Arg(638)->Arg(1000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_shortest_paths) SIZES;
BENCHMARK(BM_nodal_global_efficiency) SIZES;
// A neighbourhood per node makes this n^4 on dense matrices: 638 takes about a minute, 1000 hours.
BENCHMARK(BM_local_efficiency)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(638)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_clustering_coeff) SIZES;
BENCHMARK(BM_eigenvector_centrality) SIZES;
BENCHMARK(BM_minimum_spanning_tree) SIZES;

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Results go to standard error from here on; the library's diagnostics to /dev/null.
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  if (!std::freopen("/dev/null", "w", stdout))
    return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
