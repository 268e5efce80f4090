/*
 * Turns connection strengths into path lengths (the reciprocal of each strength), finds all-pair
 * shortest paths with the Floyd-Warshall kernel, and derives efficiency measures from them.
 * shortest_paths fills only the upper triangle of its result and sets a diagonal of ones.
 * nodal_global_efficiency mirrors that triangle with make_symmetric before summing rows.
 * local_efficiency runs shortest_paths on each node's neighbourhood submatrix, weighting pairs
 * with cuberoot.
 */
#include "nodara/paths.h"

#include "floyd_warshall.h"
#include "matrix_text.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

namespace nodara {

namespace {

// The float nearest 1/3. A negative input to cuberoot gives NaN, as std::pow does for a
// non-integer exponent.
constexpr float cube_root_exponent = 0.33333334f;

} // namespace

Eigen::MatrixXf shortest_paths(const Eigen::MatrixXf &W, bool invert) {
  if (W.rows() != W.cols())
    return Eigen::MatrixXf();
  const std::uint32_t n = static_cast<std::uint32_t>(W.rows());

  // Row-major tables, the layout the kernel relaxes along.
  const std::size_t size = n;
  // Both tables start as zeros; only the upper triangle of weights, diagonal included, gets a
  // length below.
  std::vector<float> weights(size * size), d(size * size);
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t j = i; j < size; ++j) {
      // NaN would poison the comparisons Floyd-Warshall relies on; it means "no connection", as
      // a strength of 0 does. Both zeros have length +inf: 1 / -0 would be a negative length.
      const float w = W(i, j);
      weights[i * size + j] = std::isnan(w) || w == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / w;
    }
  // A false return from the kernel gives the same empty matrix as a non-square input.
  if (!detail::floyd_warshall(size, weights.data(), d.data()))
    return Eigen::MatrixXf();

  // Entries below the diagonal stay 0, and the diagonal is then set to 1 whatever the path from a
  // node to itself came to.
  Eigen::MatrixXf R = Eigen::MatrixXf::Zero(n, n);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i <= j; ++i)
      R(i, j) = invert ? 1.0f / d[i * size + j] : d[i * size + j];
  R.diagonal().setOnes();

  // Printed on every successful call, including each per-node call made by local_efficiency.
  detail::print_matrix_line(R);
  return R;
}

float global_efficiency(const Eigen::MatrixXf &E) {
  // n is widened to 64 bits so that n * n cannot overflow. The subtracted n removes a diagonal of
  // ones, as shortest_paths writes. Example: n = 3 with sum 6 gives (6 - 3) / 6 = 0.5.
  const std::uint64_t n = static_cast<std::uint32_t>(E.rows());
  const float s = E.sum();
  return (s - static_cast<float>(n)) / static_cast<float>(n * n - n);
}

Eigen::ArrayXf nodal_global_efficiency(const Eigen::MatrixXf &W) {
  const Eigen::MatrixXf P = shortest_paths(W, true);
  if (P.size() == 0)
    return Eigen::ArrayXf();
  // Mirrors the upper triangle and zeroes the diagonal, so each row sums the node's inverse
  // distances to every other node.
  const Eigen::MatrixXf E = make_symmetric(P, false);
  // Formed in double, so that n = 0 gives -1 instead of an unsigned wrap.
  const float divisor = static_cast<float>(static_cast<double>(static_cast<std::uint32_t>(W.rows())) - 1.0);
  return E.rowwise().sum().array() / divisor;
}

Eigen::ArrayXf local_efficiency(const Eigen::MatrixXf &W) {
  if (W.rows() != W.cols())
    return Eigen::ArrayXf();
  const Eigen::Index n = W.rows();
  Eigen::ArrayXf result = Eigen::ArrayXf::Zero(n);

  std::vector<Eigen::Index> V;
  V.reserve(static_cast<std::size_t>(n));
  for (Eigen::Index u = 0; u < n; ++u) {
    V.clear();
    // A neighbour is linked by a positive weight in either direction; u itself is left out.
    for (Eigen::Index i = 0; i < n; ++i)
      if (i != u && (W(u, i) > 0 || W(i, u) > 0))
        V.push_back(i);
    const Eigen::Index k = static_cast<Eigen::Index>(V.size());

    Eigen::MatrixXf M(k, k);
    for (Eigen::Index b = 0; b < k; ++b)
      for (Eigen::Index a = 0; a < k; ++a)
        M(a, b) = W(V[a], V[b]);
    M.diagonal().setZero();

    Eigen::ArrayXf sw(k);
    std::int64_t sa_sum = 0, sa_sq = 0;
    for (Eigen::Index a = 0; a < k; ++a) {
      sw(a) = cuberoot(W(u, V[a])) + cuberoot(W(V[a], u));
      // Counts the directions linking u and the neighbour, 0 to 2. Then (sum sa)^2 - sum sa^2 is
      // the sum of sa_a * sa_b over ordered pairs a != b. Example: two neighbours each linked both
      // ways give 16 - 8 = 8.
      const std::int64_t sa = (W(u, V[a]) > 0) + (W(V[a], u) > 0);
      sa_sum += sa;
      sa_sq += sa * sa;
    }

    // The path matrix is symmetric in meaning (only its upper triangle is filled), so the two
    // directed terms of each pair are equal: 1/2 * sum over a != b of sw sw * 2 * cbrt(1/d).
    const Eigen::MatrixXf P = shortest_paths(M, true);
    double numer_sum = 0.0;
    // A failed path computation makes this node NaN. With no neighbours the sum stays 0.
    if (P.size() == 0 && k > 0) {
      numer_sum = std::numeric_limits<double>::quiet_NaN();
    } else {
      for (Eigen::Index b = 1; b < k; ++b)
        for (Eigen::Index a = 0; a < b; ++a)
          numer_sum += 2.0 * static_cast<double>(sw(a)) * sw(b) * cuberoot(P(a, b));
    }
    const float numer = static_cast<float>(numer_sum);
    const float denom = static_cast<float>(sa_sum * sa_sum - sa_sq);

    detail::print_number_line("Numerator \t", numer);
    detail::print_number_line("Denumerator \t", denom);
    // A zero numerator gives 0. This also covers one neighbour, where there are no pairs and the
    // denominator is 0 too.
    result(u) = numer == 0.0f ? 0.0f : numer / denom;
  }
  return result;
}

Eigen::MatrixXf make_symmetric(const Eigen::MatrixXf &M, bool diag_one) {
  if (M.rows() != M.cols())
    return Eigen::MatrixXf();
  Eigen::MatrixXf R = M;
  R.triangularView<Eigen::StrictlyLower>() = M.transpose();
  R.diagonal().setConstant(diag_one ? 1.0f : 0.0f);
  return R;
}

float cuberoot(float x) { return std::pow(x, cube_root_exponent); }

Eigen::MatrixXi adjacency_binary_matrix(const Eigen::MatrixXf &W, bool symmetric) {
  if (W.rows() != W.cols())
    return Eigen::MatrixXi();
  // NaN compares false here and becomes 0.
  Eigen::MatrixXi R = (W.array() > 0.0f).cast<int>().matrix();
  if (symmetric) {
    const Eigen::MatrixXi upper = R;
    // The copy is taken first because assigning R's own transpose into R would read entries
    // already overwritten.
    R.triangularView<Eigen::StrictlyLower>() = upper.transpose();
  }
  R.diagonal().setOnes();
  return R;
}

} // namespace nodara
