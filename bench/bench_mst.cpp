// The spanning tree on dense matrices, with and without inverse strengths. The matrices come from
// files of n x n raw float32 values in row-major order (what numpy's tofile writes), so that a peer
// is timed on the very same matrices; without files, on |correlation|-like matrices of 300, 1000
// and 2000 nodes made here.
//
//   bench_mst [BENCHMARK FLAGS] [FILE...]   one benchmark per file and INVERT, "mst/N/invert:0|1"
//   bench_mst --peak FILE INVERT            one tree, then "input_kb peak_kb": the process's peak
//                                           resident size once the matrix is read, and at the end
#include "nodara/mst.h"

#include "matrices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

Eigen::MatrixXf read_raw(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    throw std::runtime_error("cannot open " + path);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  const auto n = static_cast<Eigen::Index>(std::llround(std::sqrt(bytes / sizeof(float))));
  if (static_cast<std::size_t>(n * n) * sizeof(float) != bytes)
    throw std::runtime_error(path + " holds no square matrix of float32");
  // Read in place and transposed in place: the process holds the one matrix, whose peak size the
  // --peak mode reports.
  Eigen::MatrixXf m(n, n);
  in.seekg(0);
  in.read(reinterpret_cast<char *>(m.data()), static_cast<std::streamsize>(bytes));
  if (!in)
    throw std::runtime_error("cannot read " + path);
  m.transposeInPlace();
  return m;
}

// The high-water mark of this program's resident size. getrusage's ru_maxrss would not do: it keeps
// the peak of the process that started this one, up to the moment it did.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    const Eigen::MatrixXf W = read_raw(argv[2]);
    const long input = peak_kb();
    benchmark::DoNotOptimize(nodara::mst::minimum_spanning_tree(W, false, std::strcmp(argv[3], "1") == 0));
    std::printf("%ld %ld\n", input, peak_kb());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  std::vector<Eigen::MatrixXf> matrices;
  for (int k = 1; k < argc; ++k)
    matrices.push_back(read_raw(argv[k]));
  if (matrices.empty())
    for (int n : {300, 1000, 2000})
      matrices.push_back(bench::abs_correlation(n));
  for (const Eigen::MatrixXf &W : matrices)
    for (bool invert : {false, true})
      benchmark::RegisterBenchmark(
          ("mst/" + std::to_string(W.rows()) + "/invert:" + std::to_string(invert)).c_str(),
          [&W, invert](benchmark::State &state) {
            for (auto _ : state)
              benchmark::DoNotOptimize(nodara::mst::minimum_spanning_tree(W, false, invert));
          })
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
