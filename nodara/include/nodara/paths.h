#pragma once
// Path-based measures of a weighted connectivity matrix W, where W(i, j) is the strength of the
// connection from node i to node j and the length of an edge is 1 / strength. Every successful
// shortest-path computation prints its path matrix to standard output.

#include <Eigen/Core>

namespace nodara {

/// All-pairs shortest paths (Floyd-Warshall) over the undirected graph of W's upper triangle,
/// diagonal included, with edge lengths 1 / W(i, j). For j > i the result holds d(i, j), or
/// 1 / d(i, j) when `invert` is set; the strict lower triangle is 0 and the diagonal 1. A pair
/// without a path has length +inf (efficiency 0); a strength of 0 or -0 and a NaN strength count
/// as no connection. Prints the result and a newline to standard output. O(n^3).
/// Empty (0 x 0), printing nothing, when W is not square or a negative strength (below -0) lies
/// on or above the diagonal.
Eigen::MatrixXf shortest_paths(const Eigen::MatrixXf &W, bool invert);

/// Mean off-diagonal coefficient of an efficiency matrix E that has ones on its diagonal:
/// (sum of all coefficients - n) / (n^2 - n). O(n^2). NaN for a 0 x 0 matrix; a 1 x 1 matrix
/// divides by 0.
float global_efficiency(const Eigen::MatrixXf &E);

/// Per node, the sum of 1 / d(i, j) over the other nodes divided by n - 1 (through
/// `shortest_paths(W, true)`, which prints). O(n^3). Empty when `shortest_paths` is; one NaN for a
/// 1 x 1 matrix.
Eigen::ArrayXf nodal_global_efficiency(const Eigen::MatrixXf &W);

/// Weighted local efficiency with cube roots. The diagonal is ignored; the neighbours of u are the
/// nodes i != u with W(u, i) > 0 or W(i, u) > 0, and the shortest paths run inside the subgraph of
/// those neighbours (through `shortest_paths`, which prints its path matrix per node). Prints a
/// "Numerator" and a "Denumerator" line per node. 1 for every node of a complete unit graph, 0
/// for a node with fewer than two neighbours. O(n * k^3) for k neighbours per node.
/// Empty when W is not square; NaN for a node whose neighbourhood holds a negative strength above
/// the diagonal (no path matrix), or whose strength back from a neighbour is negative.
Eigen::ArrayXf local_efficiency(const Eigen::MatrixXf &W);

/// M with its strict lower triangle replaced by the mirror of the upper one and its diagonal set
/// to 1 (`diag_one`) or 0. O(n^2). Empty (0 x 0) when M is not square.
Eigen::MatrixXf make_symmetric(const Eigen::MatrixXf &M, bool diag_one);

/// x to the single-precision power 0.33333334: NaN for negative x, 0 for both zeros. O(1).
float cuberoot(float x);

/// 1 where 0 < W(i, j), else 0 (NaN gives 0); with `symmetric` the strict lower triangle mirrors
/// the upper one; the diagonal is always 1. O(n^2). Empty (0 x 0) when W is not square.
Eigen::MatrixXi adjacency_binary_matrix(const Eigen::MatrixXf &W, bool symmetric);

} // namespace nodara
