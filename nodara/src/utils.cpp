#include "nodara/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nodara {

bool is_symmetric(const Eigen::MatrixXf &W) {
  if (W.rows() != W.cols())
    return false;
  const Eigen::Index n = W.rows();
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = j + 1; i < n; ++i)
      if (!(W(i, j) == W(j, i)))
        return false;
  return true;
}

Eigen::MatrixXf filter_matrix(const Eigen::MatrixXf &W, float low, float high) {
  // The comparisons are false for NaN, which therefore ends up as 0 like any value out of range.
  // A kept -0 is no connection, written as the 0 of every other entry without one.
  return W.unaryExpr([low, high](float w) { return (low <= w && w <= high && w != 0.0f) ? w : 0.0f; });
}

Eigen::MatrixXf filter_percentage_matrix(const Eigen::MatrixXf &W, float fraction, bool exclude_diagonal) {
  if (W.rows() != W.cols())
    return W;
  const Eigen::Index n = W.rows();
  Eigen::MatrixXf R = Eigen::MatrixXf::Zero(n, n);

  struct Candidate {
    float value;
    Eigen::Index row, col;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<std::size_t>(n * n));
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j)
      if (!(exclude_diagonal && i == j))
        candidates.push_back({W(i, j), i, j});

  // The product is taken in float as callers know it (10 x 0.7f gives 7); n^2 is formed in 64 bits
  // and the float is compared before any conversion, so no size or NaN can overflow the count.
  const float wanted = std::floor(static_cast<float>(static_cast<std::int64_t>(n) * n) * fraction);
  std::size_t count = 0;
  if (fraction >= 1.0f || wanted >= static_cast<float>(candidates.size()))
    count = candidates.size();
  else if (wanted > 0.0f)
    count = static_cast<std::size_t>(wanted);
  if (count == 0)
    return R;

  // Largest first, NaN after every number; candidates are in row-major order, so a stable sort
  // keeps equal values in that order.
  auto before = [](const Candidate &a, const Candidate &b) {
    if (std::isnan(a.value))
      return false;
    if (std::isnan(b.value))
      return true;
    return a.value > b.value;
  };
  std::stable_sort(candidates.begin(), candidates.end(), before);
  // A kept -0 stays the 0 that R already holds there, as a kept +0 does.
  for (std::size_t c = 0; c < count; ++c)
    if (candidates[c].value != 0.0f)
      R(candidates[c].row, candidates[c].col) = candidates[c].value;
  return R;
}

bool are_equal_size(const Eigen::MatrixXf &A, const Eigen::MatrixXf &B) {
  return A.rows() == B.rows() && A.cols() == B.cols();
}

} // namespace nodara
