#include "floyd_warshall.h"

#include <cfloat>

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

// One relaxation of x = d[i][j] through k where d[i][k] = `ik` is not the infinity, so that
// closed_plus is the plain sum. Both tests are evaluated, so that there is nothing to branch on.
inline void relax(float &x, float kj, float ik) {
  const float c = ik + kj;
  const bool take = (kj != inf) & !(x < c);
  x = take ? c : x;
}

// Relaxes row[j] through `via` (row k) for j < m, row not being row k. The fixed-length inner
// loop is what compilers vectorise even where their cost model refuses a loop of unknown length.
void relax_span(float *__restrict row, const float *__restrict via, float ik, std::size_t m) {
  constexpr std::size_t block = 16;
  std::size_t j = 0;
  for (; j + block <= m; j += block)
    for (std::size_t t = 0; t < block; ++t)
      relax(row[j + t], via[j + t], ik);
  for (; j < m; ++j)
    relax(row[j], via[j], ik);
}

} // namespace

bool floyd_warshall(std::size_t n, const float *weights, float *dist) {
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

  for (std::size_t k = 0; k < n; ++k) {
    float *const rk = dist + k * n;
    for (std::size_t i = 0; i < n; ++i) {
      float *const ri = dist + i * n;
      if (ri[k] == inf)
        continue;
      if (i == k) {
        // Row k relaxes through itself, and d[k][k] changes at j = k: one row per k, kept literal.
        for (std::size_t j = 0; j < n; ++j)
          if (rk[j] != inf)
            rk[j] = min_with_less(rk[j], closed_plus(rk[k], rk[j]));
        continue;
      }
      relax_span(ri, rk, ri[k], k);
      if (rk[k] != inf)
        ri[k] = min_with_less(ri[k], closed_plus(ri[k], rk[k]));
      // d[i][k] cannot have become the infinity, so closed_plus stays the plain sum: that takes a
      // sum of exactly FLT_MAX not above d[i][k], and d[i][k] is neither FLT_MAX nor NaN (a NaN
      // sum) nor +inf (a sum of +inf or NaN) there.
      relax_span(ri + k + 1, rk + k + 1, ri[k], n - k - 1);
    }
  }

  for (std::size_t v = 0; v < n; ++v)
    if (dist[v * n + v] < 0.0f)
      return false;
  return true;
}

} // namespace detail
} // namespace nodara
