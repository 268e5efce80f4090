#include "floyd_warshall.h"

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

namespace nodara {
namespace detail {

namespace {

constexpr float inf = FLT_MAX;

// The combination: the sum, unless either side is the algorithm's infinity.
inline float closed_plus(float a, float b) { return a == inf || b == inf ? inf : a + b; }

// Boost's minimum: the first argument unless the second is smaller or either is NaN.
inline float min_with_less(float x, float y) { return x < y ? x : y; }

inline void enter_edge(float &entry, float weight) {
  entry = entry != inf ? min_with_less(weight, entry) : weight;
}

// Stretches [first, last) of row k in which no entry is the infinity: only there does a row
// relax through row k, and there closed_plus is the plain sum.
using Runs = std::vector<std::pair<std::size_t, std::size_t>>;

void find_runs(const float *row, std::size_t n, Runs &runs) {
  runs.clear();
  for (std::size_t j = 0; j < n;) {
    while (j < n && row[j] == inf)
      ++j;
    const std::size_t first = j;
    while (j < n && row[j] != inf)
      ++j;
    if (first < j)
      runs.emplace_back(first, j);
  }
}

// row[j] = min(row[j], ik + via[j]) for j < m, Boost's minimum being the vector minimum
// instruction's own rule. The fixed-length inner loop is what compilers vectorise even where
// their cost model refuses a loop of unknown length.
template <std::size_t width>
inline __attribute__((always_inline)) void relax_run_body(float *__restrict row, const float *__restrict via,
                                                          float ik, std::size_t m) {
  std::size_t j = 0;
  for (; j + width <= m; j += width)
    for (std::size_t t = 0; t < width; ++t)
      row[j + t] = min_with_less(row[j + t], ik + via[j + t]);
  for (; j < m; ++j)
    row[j] = min_with_less(row[j], ik + via[j]);
}

using RelaxRun = void (*)(float *__restrict, const float *__restrict, float, std::size_t);

void relax_run(float *__restrict row, const float *__restrict via, float ik, std::size_t m) {
  relax_run_body<8>(row, via, ik, m);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same operations on eight lanes where the processor has them: a fifth less time.
__attribute__((target("avx2"))) void relax_run_avx2(float *__restrict row, const float *__restrict via,
                                                    float ik, std::size_t m) {
  relax_run_body<16>(row, via, ik, m);
}

RelaxRun widest_relax_run() { return __builtin_cpu_supports("avx2") ? relax_run_avx2 : relax_run; }
#else
RelaxRun widest_relax_run() { return relax_run; }
#endif

// Pass k over row i, i != k, through row k (`via`, whose runs are `runs`): skipped where d[i][k]
// is the infinity, and split at j = k, the one place where d[i][k] itself changes.
void pass_row(RelaxRun relax, float *row, const float *via, const Runs &runs, std::size_t k) {
  if (row[k] == inf)
    return;
  const float ik = row[k];
  for (const auto &[first, last] : runs)
    if (first < k)
      relax(row + first, via + first, ik, std::min(last, k) - first);
  if (via[k] != inf)
    row[k] = min_with_less(row[k], closed_plus(row[k], via[k]));
  // d[i][k] cannot have become the infinity, so closed_plus stays the plain sum: that takes a
  // sum of exactly FLT_MAX not above d[i][k], and d[i][k] is neither FLT_MAX nor NaN (a NaN
  // sum) nor +inf (a sum of +inf or NaN) there.
  const float ik_after = row[k];
  for (const auto &[first, last] : runs)
    if (last > k + 1) {
      const std::size_t from = std::max(first, k + 1);
      relax(row + from, via + from, ik_after, last - from);
    }
}

// Pass k over row k itself, which reads d[k][k] afresh at every j: one row per pass, kept literal.
void pass_own_row(float *row, std::size_t k, std::size_t n) {
  if (row[k] == inf)
    return;
  for (std::size_t j = 0; j < n; ++j)
    if (row[j] != inf)
      row[j] = min_with_less(row[j], closed_plus(row[k], row[j]));
}

} // namespace

bool floyd_warshall(std::size_t n, const float *weights, float *dist, Lanes lanes) {
  for (std::size_t e = 0; e < n * n; ++e)
    dist[e] = inf;
  for (std::size_t v = 0; v < n; ++v)
    dist[v * n + v] = 0.0f;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j)
      enter_edge(dist[i * n + j], weights[i * n + j]);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j)
      enter_edge(dist[j * n + i], weights[i * n + j]);

  // In pass k, row i changes only through itself and row k, and row k changes only in its own
  // step at i = k: rows i < k relax through row k as it is before that step, rows i > k as it is
  // after. Keeping both states of each pivot row of a block lets every row run through all the
  // block's passes while it is in cache, each operation reading exactly what it reads in the
  // k, i, j order.
  constexpr std::size_t block = 8;
  const RelaxRun relax = lanes == Lanes::widest ? widest_relax_run() : relax_run;
  std::vector<float> before(block * n), after(block * n);
  std::vector<Runs> runs_before(block), runs_after(block);
  for (std::size_t k0 = 0; k0 < n; k0 += block) {
    const std::size_t passes = std::min(block, n - k0);
    // The pivot rows first: each through the block's earlier passes, then its own step.
    for (std::size_t t = 0; t < passes; ++t) {
      float *const rk = dist + (k0 + t) * n;
      for (std::size_t s = 0; s < t; ++s)
        pass_row(relax, rk, &after[s * n], runs_after[s], k0 + s);
      std::copy(rk, rk + n, &before[t * n]);
      find_runs(rk, n, runs_before[t]);
      pass_own_row(rk, k0 + t, n);
      std::copy(rk, rk + n, &after[t * n]);
      find_runs(rk, n, runs_after[t]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      float *const ri = dist + i * n;
      // A pivot row still needs the block's later passes, whose pivots it lies before.
      const std::size_t first = i >= k0 && i < k0 + passes ? i - k0 + 1 : 0;
      for (std::size_t s = first; s < passes; ++s)
        if (i < k0 + s)
          pass_row(relax, ri, &before[s * n], runs_before[s], k0 + s);
        else
          pass_row(relax, ri, &after[s * n], runs_after[s], k0 + s);
    }
  }

  for (std::size_t v = 0; v < n; ++v)
    if (dist[v * n + v] < 0.0f)
      return false;
  return true;
}

} // namespace detail
} // namespace nodara
