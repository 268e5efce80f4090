#pragma once
// Correlation statistics on single-precision matrices. cov, corr and partial_corr treat each row
// as a variable and each column as an observation; mean and stddev work per column.

#include <Eigen/Dense>

namespace stats {

/// The nrows x ncols matrix whose coefficient (i, j) is rows[i][j]; copies. O(nrows * ncols).
/// Reads no array when ncols is 0; every array must hold at least ncols values.
Eigen::MatrixXf from_raw(const float *const *rows, unsigned nrows, unsigned ncols);

/// The mean of each column over the rows. O(R * C). NaN for every column when there are no rows.
Eigen::VectorXf mean(const Eigen::MatrixXf &m);

/// The sample standard deviation (divisor R - 1) of each column. O(R * C). NaN for one row, -0 for
/// no rows.
Eigen::VectorXf stddev(const Eigen::MatrixXf &m);

/// The sample covariance (divisor N - 1) between the n rows over the N columns, n x n. O(n^2 N).
/// NaN throughout for a single column or none; 0 x 0 for no rows.
Eigen::MatrixXf cov(const Eigen::MatrixXf &m);

/// The Pearson correlation between the n rows over the N columns, n x n, every coefficient (the
/// diagonal too) computed from its own pair in float, so symmetry and the unit diagonal hold only
/// up to rounding. O(n^2 N). A constant row gives NaN in its row and column; one column or none
/// gives NaN throughout; no rows gives 0 x 0.
Eigen::MatrixXf corr(const Eigen::MatrixXf &m);

/// The partial correlation of each pair of rows given all other rows, from the inverse of `corr`
/// (-P(i, j) / sqrt(P(i, i) P(j, j)), so the diagonal is -1). O(n^2 N + n^3). A singular or NaN
/// correlation matrix gives meaningless or non-finite values; no rows gives 0 x 0.
Eigen::MatrixXf partial_corr(const Eigen::MatrixXf &m);

} // namespace stats
