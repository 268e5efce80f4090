#pragma once
// Spanning trees of a weighted connectivity matrix W (W(i, j) the strength between node i and
// node j), the entries of a tree matrix, and Euclidean distances between the rows of a matrix.

#include <Eigen/Core>
#include <utility>

namespace nodara {

/// D(i, j) = Euclidean distance between rows i and j of X, from the Gram matrix; a value that
/// cancellation makes slightly negative becomes 0, so equal rows are at distance 0. O(n^2 m) for
/// n x m.
Eigen::MatrixXf distance_matrix(const Eigen::MatrixXf &X);

namespace mst {

/// Kruskal spanning tree over one edge per ordered pair (i, j) of W (of distance_matrix(W) with
/// `use_distance`), weighted by the value or, with `invert`, its inverse, so that `invert` keeps
/// the strongest connections and no `invert` the weakest. Returns (weights, links) of W's size:
/// each tree edge sets weights(s, t) and links(s, t) = 1 at one orientation only; the weight is the
/// strength itself when `invert` is set without `use_distance`, else the edge's weight; NaN and
/// infinite weights become 0. A NaN strength and -0 count as no connection (strength 0). Equal
/// weights are taken in the order of Boost's Kruskal over a graph of these edges inserted row by
/// row (its binary heap's), which decides on which side of the diagonal an entry lands.
/// O(r c log(r c)) at worst: every pair queued, then O(log(r c)) for each edge taken until the tree
/// spans every vertex; plus O(n^2), n = max(r, c), to find the tree's heaviest edge first (left
/// out when n^2 > 4 r c), and distance_matrix's cost with `use_distance`. Memory besides W and the
/// results: about 8 bytes per pair (16 beyond 2^32 pairs), and distance_matrix's with
/// `use_distance`. Two empty matrices of W's size for an empty W; two 0 x 0 matrices with
/// `use_distance` when W has more columns than rows.
std::pair<Eigen::MatrixXf, Eigen::MatrixXi> minimum_spanning_tree(const Eigen::MatrixXf &W, bool use_distance,
                                                                  bool invert);

/// (row, column) of every non-zero entry of T (NaN counts) in row-major order, one per row of the
/// c x 2 result. O(rows x cols); 0 x 2 when there is none.
Eigen::MatrixXi links(const Eigen::MatrixXf &T);

/// The values of the entries `links` lists, in the same order. O(rows x cols); empty when none.
Eigen::ArrayXf weights(const Eigen::MatrixXf &T);

} // namespace mst
} // namespace nodara
