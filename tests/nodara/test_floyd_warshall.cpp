// The flat shortest-path kernel must give Boost's Floyd-Warshall table, whatever the weights hold:
// NaN of either sign, both infinities, the algorithm's own infinity FLT_MAX, zeros and negatives.
// Every non-NaN entry has Boost's bits, and an entry is NaN exactly where Boost's is; which NaN
// (its sign) is the compiler's choice in both.
#include "../../nodara/src/floyd_warshall.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/floyd_warshall_shortest.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The cases negate these to get -NaN and -inf.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

using Graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>, boost::no_property, boost::vecS>;

struct Table {
  // False where a negative cycle is found, as with a negative loop on the diagonal.
  bool ok;
  // n*n distances, entry (i, j) at i * n + j.
  std::vector<float> d; // row-major
};

// The reference: the graph of the upper triangle, edges added row by row, and Boost's algorithm
// with the library's parameters.
Table boost_paths(std::size_t n, const std::vector<float> &weights) {
  Graph g(n);
  // Only j >= i is read, so the strict lower triangle never reaches the graph; j == i adds each
  // diagonal weight as a self-loop.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j)
      boost::add_edge(i, j, weights[i * n + j], g);
  std::vector<std::vector<float>> d(n, std::vector<float>(n, 0.0f));
  // closed_plus(FLT_MAX) gives FLT_MAX whenever either term is FLT_MAX, so such an edge acts as no
  // edge; other sums are plain float additions, so M / 2 + M / 1.5f overflows to +inf.
  const bool ok =
      boost::floyd_warshall_all_pairs_shortest_paths(g, d,
                                                     boost::weight_map(boost::get(boost::edge_weight, g))
                                                         .distance_compare(std::less<float>())
                                                         .distance_combine(boost::closed_plus<float>(FLT_MAX))
                                                         .distance_inf(FLT_MAX)
                                                         .distance_zero(0.0f));
  Table t{ok, {}};
  // Flattens Boost's rows into the same row-major order as the kernel's table.
  for (const auto &row : d)
    t.d.insert(t.d.end(), row.begin(), row.end());
  return t;
}

using nodara::detail::Lanes;

Table kernel_paths(std::size_t n, const std::vector<float> &weights, Lanes lanes = Lanes::widest) {
  // Prefilled with -1, so an entry the kernel leaves unwritten shows up in a mismatch report.
  Table t{false, std::vector<float>(n * n, -1.0f)};
  t.ok = nodara::detail::floyd_warshall(n, weights.data(), t.d.data(), lanes);
  return t;
}

// memcpy exposes the raw bits, telling 0 (0x00000000) from -0 (0x80000000), which == treats as
// equal.
std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Same success, the same bits in every non-NaN entry (signed zeros, infinities), and NaN exactly
// where Boost has NaN.
::testing::AssertionResult same_bits(std::size_t n, const Table &kernel, const Table &reference) {
  if (kernel.ok != reference.ok)
    return ::testing::AssertionFailure() << "success " << kernel.ok << ", Boost " << reference.ok;
  for (std::size_t e = 0; e < n * n; ++e)
    if (std::isnan(kernel.d[e]) ? !std::isnan(reference.d[e]) : bits(kernel.d[e]) != bits(reference.d[e])) {
      std::ostringstream s;
      s.precision(9);
      // The flat index is split back into row and column: with n = 3, e = 5 is (1, 2); nine digits
      // tell any two floats apart.
      s << "at (" << e / n << ", " << e % n << "): " << kernel.d[e] << " (0x" << std::hex << bits(kernel.d[e])
        << "), Boost " << reference.d[e] << " (0x" << bits(reference.d[e]) << ")";
      return ::testing::AssertionFailure() << s.str();
    }
  return ::testing::AssertionSuccess();
}

// Both vector widths, which the processor decides between at run time.
::testing::AssertionResult matches_boost(std::size_t n, const std::vector<float> &weights) {
  // Boost runs once, and both lane widths are checked against it; the first failure is tagged with
  // its width.
  const Table reference = boost_paths(n, weights);
  for (const Lanes lanes : {Lanes::widest, Lanes::baseline}) {
    auto same = same_bits(n, kernel_paths(n, weights, lanes), reference);
    if (!same)
      return same << (lanes == Lanes::widest ? " (widest lanes)" : " (baseline lanes)");
  }
  return ::testing::AssertionSuccess();
}

struct WeightCase {
  const char *name;
  std::size_t n;
  std::vector<float> weights; // row-major n x n; the strict lower triangle is never read
  // The kernel's expected success, pinned apart from its agreement with Boost.
  bool ok;
};

} // namespace

TEST(FloydWarshall, SameTableAsBoost) {
  const float M = FLT_MAX;
  const std::vector<WeightCase> cases = {
      {"no vertices", 0, {}, true},
      {"one vertex", 1, {0.5f}, true},
      {"one vertex, zero loop", 1, {0}, true},
      {"one vertex, NaN loop", 1, {NaN}, true},
      {"one vertex, negative loop", 1, {-2}, false},
      {"one vertex, negative zero loop", 1, {-0.0f}, true},
      {"one vertex, -inf loop", 1, {-Inf}, false},
      {"pair", 2, {1, 2, 0, 1}, true},
      {"pair without a path", 2, {1, Inf, 0, 1}, true},
      {"pair joined by FLT_MAX", 2, {1, M, 0, 1}, true},
      {"pair, zero length", 2, {0, 0, 0, 0}, true},
      {"pair, NaN between", 2, {1, NaN, 0, 1}, true},
      {"pair, NaN on the diagonal", 2, {NaN, 3, 0, 1}, true},
      {"pair, negative between", 2, {1, -0.5f, 0, 1}, false},
      {"pair, -inf between", 2, {1, -Inf, 0, 1}, false},
      {"pair, negative zero between", 2, {1, -0.0f, 0, 1}, true},
      {"pair, negative loop", 2, {-1, 2, 0, 1}, false},
      {"lower triangle is not read", 2, {1, 2, NaN, 1}, true},
      {"asymmetric garbage below", 3, {1, 1, 4, -7, 1, 1, NaN, -Inf, 1}, true},
      {"detour", 3, {1, 1, 4, 0, 1, 1, 0, 0, 1}, true},
      {"NaN spreads along paths", 3, {1, NaN, 1, 0, 1, 1, 0, 0, 1}, true},
      {"NaN reaches a diagonal", 3, {0, NaN, 2, 0, 0, 3, 0, 0, 0}, true},
      {"NaN hides a negative cycle", 3, {0, NaN, -1, 0, 0, 2, 0, 0, 0}, true},
      {"infinity meets minus infinity", 3, {1, Inf, -Inf, 0, 1, 1, 0, 0, 1}, true},
      {"FLT_MAX edges are no edges", 3, {0, M, 1, 0, 0, M, 0, 0, 0}, true},
      {"FLT_MAX beside +inf and NaN", 4, {0, M, 1, 1, 0, 0, Inf, NaN, 0, 0, 0, 2, 0, 0, 0, 0}, true},
      {"sums that overflow", 3, {0, M / 2, M, 0, 0, M / 1.5f, 0, 0, 0}, true},
      {"negative loop part-way along a row", 3, {0, 2, 5, 0, -1, 1, 0, 0, 0}, false},
      {"NaN and negative loop", 3, {NaN, 1, 2, 0, -1, NaN, 0, 0, 3}, false},
      {"NaN of both signs meet", 3, {1, NaN, -NaN, 0, 1, -NaN, 0, 0, 1}, true},
      {"negative NaN on the diagonal", 2, {-NaN, 1, 0, NaN}, true},
      {"negative NaN beside a negative zero", 3, {0, -0.0f, -NaN, 0, 0, 1, 0, 0, 0}, true},
  };
  for (const auto &c : cases) {
    // Guards the table of cases itself: a wrong count would read past the weights.
    ASSERT_EQ(c.weights.size(), c.n * c.n) << c.name;
    EXPECT_TRUE(matches_boost(c.n, c.weights)) << c.name;
    // Pins success where Boost's answer alone could hide it, e.g. "NaN hides a negative cycle"
    // must succeed.
    EXPECT_EQ(kernel_paths(c.n, c.weights).ok, c.ok) << c.name;
  }
}

TEST(FloydWarshall, SameTableAsBoostOnRandomWeights) {
  // Weight mixes: plain positive lengths, then ever more of the values that need care.
  struct Mix {
    const char *name;
    // Probabilities of each special value; the rest gives a positive length, and mixes that list
    // five shares get no negative NaN.
    double zero, nan, inf, flt_max, negative, negative_nan = 0;
  };
  const std::vector<Mix> mixes = {
      {"positive", 0, 0, 0, 0, 0},
      {"with gaps", 0.02, 0, 0.3, 0, 0},
      {"with NaN", 0.02, 0.01, 0.1, 0, 0},
      {"with FLT_MAX", 0.02, 0.01, 0.1, 0.1, 0},
      {"with negatives", 0.02, 0, 0.1, 0, 0.01},
      {"everything", 0.05, 0.02, 0.1, 0.05, 0.02},
      {"NaN of both signs", 0.02, 0.02, 0.1, 0.02, 0, 0.02},
      {"everything, NaN of both signs", 0.05, 0.02, 0.1, 0.05, 0.02, 0.02},
  };
  // A fixed seed makes every run draw the same weights.
  std::mt19937 rng(20240613);
  std::uniform_real_distribution<float> length(0.5f, 20.0f);
  std::uniform_real_distribution<double> pick(0, 1);
  // Sizes include multiples of 16 and others that are not, such as 17, 33 and 129, so both full
  // and partial runs of lanes are used.
  for (const std::size_t n : {3u, 7u, 16u, 17u, 33u, 64u, 129u, 200u})
    for (const auto &mix : mixes) {
      std::vector<float> weights(n * n);
      for (auto &w : weights) {
        // Cumulative bounds of the mix's shares: zero, NaN, +inf, FLT_MAX, negative, -NaN, positive.
        const double p = pick(rng);
        const double bounds[] = {mix.zero, mix.nan, mix.inf, mix.flt_max, mix.negative, mix.negative_nan};
        // Negative weights are scaled lengths in (-0.5, -0.0125].
        const float values[] = {0.0f, NaN, Inf, FLT_MAX, -length(rng) / 40, -NaN};
        // A positive length unless one draw p falls under a running sum of shares: for "with NaN",
        // p = 0.025 passes zero's bound of 0.02 and falls under 0.03, so the weight is NaN.
        w = length(rng);
        double edge = 0;
        for (int v = 0; v < 6; ++v)
          if (p < (edge += bounds[v])) {
            w = values[v];
            break;
          }
      }
      // The mix name and the size identify a failing draw.
      EXPECT_TRUE(matches_boost(n, weights)) << mix.name << ", n = " << n;
    }
}
