#pragma once
// Internal: the all-pairs shortest-path kernel behind the path measures.
//
// The kernel reproduces the Boost Graph Library's floyd_warshall_all_pairs_shortest_paths, called
// on an undirected adjacency_list whose edges (i, j), j >= i, are added row by row, with the
// comparison std::less<float>, the combination closed_plus<float> with infinity FLT_MAX, the
// distance infinity FLT_MAX and the distance zero 0, on a flat row-major table. It reproduces
// Boost's order of operations: every entry goes through the same operations on the same values in
// the same order, so every non-NaN result has equal bits (infinities and signed zeros included),
// and an entry is NaN where Boost gives NaN. Which NaN is not promised: with NaNs of both signs
// among the weights the sign of a NaN result depends on the operand order the compiler picks for
// the sums and the minimum (Boost itself differs between optimisation levels). The steps:
//   - every entry FLT_MAX, then every diagonal entry 0;
//   - each edge entered in insertion order into d[i][j], then each again into d[j][i]: an entry
//     still FLT_MAX takes the weight w, any other becomes (w < entry ? w : entry);
//   - relaxation for k, then i, then j: skipped where d[i][k] (read once per i) or d[k][j] equals
//     FLT_MAX, else d[i][j] = (d[i][j] < c ? d[i][j] : c) with c = closed_plus(d[i][k], d[k][j]);
//   - failure when some diagonal entry ends below 0.
// Only the interleaving of the rows differs, where no operation can tell: in pass k, row i
// changes only through itself and row k, and row k changes only in its own step, so each row can
// run through a block of passes while it is in cache, given the pivot rows as they were before and
// after their own steps. The runs over j are split at j = k, where d[i][k] itself changes, and at
// the entries of row k equal to FLT_MAX, so that what remains is a plain minimum of sums, which
// compiles to vector code.

#include <cstddef>

namespace nodara {
namespace detail {

/// Vector width of the relaxation: the widest the processor offers, or the baseline the library is
/// built for (both give the same bits).
enum class Lanes { widest, baseline };

/// Shortest paths over the undirected graph with n vertices and an edge (i, j) of weight
/// `weights[i * n + j]` for every j >= i (the strict lower triangle of `weights` is not read),
/// written to the n x n row-major table `dist`. Returns false when a diagonal entry ends below 0
/// (a negative cycle), `dist` then holding the relaxed table. O(n^3) time, O(n) extra memory.
bool floyd_warshall(std::size_t n, const float *weights, float *dist, Lanes lanes = Lanes::widest);

} // namespace detail
} // namespace nodara
