#pragma once
// Small matrix utilities: symmetry and shape tests, a band filter and a proportional threshold.
// None of them keeps state or writes output; results are returned by value.

#include <Eigen/Dense>

namespace nodara {

/// True when W is square and W(i, j) == W(j, i) for every pair i != j. A mirrored pair holding a
/// NaN is not equal, so such a matrix is not symmetric; the diagonal is not looked at. A 0 x 0
/// matrix is symmetric, a non-square one never is. O(n^2), stops at the first mismatch.
bool is_symmetric(const Eigen::MatrixXf &W);

/// Copy of W that keeps the coefficients with low <= W(i, j) <= high (both bounds inclusive) and
/// sets every other one, NaN included, to 0; a kept -0 comes out as 0. Any shape. O(rows x cols).
Eigen::MatrixXf filter_matrix(const Eigen::MatrixXf &W, float low, float high);

/// Proportional threshold: keeps the floor(n^2 x fraction) largest coefficients of the n x n
/// matrix W and zeroes the rest. The count always refers to all n^2 entries; with
/// exclude_diagonal the diagonal is no candidate (and comes out 0), so fewer entries may be kept.
/// Values rank by signed value, NaN below every number; equal values are taken in row-major
/// order; -0 ranks as 0 and a kept -0 comes out as 0. A NaN fraction keeps nothing, a fraction of
/// 1 or more keeps every candidate, a count <= 0 keeps nothing. A non-square W is returned
/// unchanged. O(n^2 log n).
Eigen::MatrixXf filter_percentage_matrix(const Eigen::MatrixXf &W, float fraction, bool exclude_diagonal);

/// True when A and B have the same number of rows and the same number of columns. O(1).
bool are_equal_size(const Eigen::MatrixXf &A, const Eigen::MatrixXf &B);

} // namespace nodara
