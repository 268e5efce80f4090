#pragma once
// Per-node measures of a weighted connectivity matrix W (W(i, j) the strength from node i to node
// j) that need no shortest paths. Entry i of each result belongs to node i. W is neither
// symmetrised nor changed.

#include <Eigen/Core>

namespace nodara {

/// Per row, the number of coefficients other than 0 (diagonal, negative values and NaN count),
/// counted as an integer and returned as the nearest float (exact up to 2^24). O(rows x cols); any
/// shape, zeros for a matrix without columns.
Eigen::ArrayXf degree(const Eigen::MatrixXf &W);

/// Per column, the signed sum of its coefficients, diagonal included. O(rows x cols); any shape,
/// zeros for a matrix without rows.
Eigen::ArrayXf strength(const Eigen::MatrixXf &W);

/// Per row, the signed sum of its coefficients, diagonal included. O(rows x cols); any shape, zeros
/// for a matrix without columns.
Eigen::ArrayXf degree_weighted_undirected(const Eigen::MatrixXf &W);

/// Weighted clustering coefficient with cube roots: ((C C C)(i, i)) / (K(i) (K(i) - 1)) with
/// C(i, j) = W(i, j)^(1/3) and K(i) the number of non-zero W(i, j), self-connections ignored in
/// both. 1 for a complete unit graph; 0 for a node with K < 2 or no triangle; a negative
/// coefficient off the diagonal makes every node with K >= 2 NaN (the NaN cube root spreads through
/// the products), while nodes with K < 2 keep 0. O(n^3). Empty when W is not square.
Eigen::ArrayXf clustering_coeff(const Eigen::MatrixXf &W);

/// Absolute values of the unit eigenvector of the eigenvalue with the largest real part, from the
/// general real eigen-solver. Prints a newline, the eigenvalues in the solver's order as one
/// column, and two newlines to standard output. O(n^3). n NaN when the solver does not converge;
/// empty, printing nothing, when W is not square (a 0 x 0 matrix prints the newlines).
Eigen::ArrayXf eigenvector_centrality(const Eigen::MatrixXf &W);

/// Not computed: always an empty matrix, for any input. O(1).
Eigen::MatrixXf triangles(const Eigen::MatrixXf &W);

/// Not computed: always an empty result, for any input. O(1).
Eigen::ArrayXf closeness_centrality(const Eigen::MatrixXf &W);

/// Not computed: always an empty result, for any input. O(1).
Eigen::ArrayXf within_module_degree_z_score(const Eigen::MatrixXf &W);

} // namespace nodara
