#pragma once
// Internal: the all-pairs shortest-path kernel behind the path measures.
//
// The kernel reproduces the Boost Graph Library's floyd_warshall_all_pairs_shortest_paths, called
// on an undirected adjacency_list whose edges (i, j), j >= i, are added row by row, with the
// comparison std::less<float>, the combination closed_plus<float> with infinity FLT_MAX, the
// distance infinity FLT_MAX and the distance zero 0. It performs Boost's operations in Boost's
// order on a flat row-major table, so its results are the same bits, NaN and infinities included:
//   - every entry FLT_MAX, then every diagonal entry 0;
//   - each edge entered in insertion order into d[i][j], then each again into d[j][i]: an entry
//     still FLT_MAX takes the weight w, any other becomes (w < entry ? w : entry);
//   - relaxation for k, then i, then j: skipped where d[i][k] (read once per i) or d[k][j] equals
//     FLT_MAX, else d[i][j] = (d[i][j] < c ? d[i][j] : c) with c = closed_plus(d[i][k], d[k][j]);
//   - failure when some diagonal entry ends below 0.
// Only the innermost loop is rearranged: its run over j is split at j = k, the one place where
// d[i][k] itself changes, so that the runs on either side are a branch-free select the compiler
// turns into vector code.

#include <cstddef>

namespace nodara {
namespace detail {

/// Shortest paths over the undirected graph with n vertices and an edge (i, j) of weight
/// `weights[i * n + j]` for every j >= i (the strict lower triangle of `weights` is not read),
/// written to the n x n row-major table `dist`. Returns false when a diagonal entry ends below 0
/// (a negative cycle), `dist` then holding the relaxed table. O(n^3) time, no extra memory.
bool floyd_warshall(std::size_t n, const float *weights, float *dist);

} // namespace detail
} // namespace nodara
