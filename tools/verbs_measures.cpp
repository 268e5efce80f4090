// Driver functions of the graph measures: paths and efficiency, node measures, spanning trees.
#include "driver.h"

#include "nodara/io.h"
#include "nodara/measures.h"
#include "nodara/mst.h"
#include "nodara/paths.h"

namespace driver {

namespace {
const std::vector<const char *> in_out = {"INPUT.csv", "OUTPUT.csv"};
// n x n matrices that distance_matrix holds at once for n rows: the Gram matrix, its diagonal
// spread over the columns, their sum and its square root.
constexpr double distance_copies = 4;

// A result that the path measures give empty for a square matrix with coefficients: a negative
// strength left no shortest paths.
template <class Result>
Result paths_checked(Result result, const Eigen::MatrixXf &W, const std::string &path, const char *what) {
  // An empty result from a non-empty W is taken as the sign of a negative strength, and
  // refuse_negative_strength never returns: it throws usage_error naming the first such
  // coefficient. A 0 x 0 input gives an empty result of its own accord and is passed through, so
  // for example a 3 x 3 W with an empty result is refused while a 0 x 0 one is written.
  if (result.size() == 0 && W.size() != 0)
    refuse_negative_strength(W, path, what);
  return result;
}

// True when any coefficient off the diagonal is below 0; diagonal values are skipped, and -0 and
// NaN never compare below 0, so they do not count.
bool negative_off_diagonal(const Eigen::MatrixXf &W) {
  for (Eigen::Index j = 0; j < W.cols(); ++j)
    for (Eigen::Index i = 0; i < W.rows(); ++i)
      if (i != j && W(i, j) < 0)
        return true;
  return false;
}

// Where NaN comes from in the measures whose cube roots take no negative number.
NanCause cube_root_cause(const Eigen::MatrixXf &W) {
  // The lambda holds W by reference, so it must be called while W lives; each verb passes it
  // straight to a writer that calls it before returning. A negative off-diagonal coefficient is
  // named first; otherwise the cause falls back to NaN or infinity in the input.
  return [&W] { return negative_off_diagonal(W) ? "a negative coefficient" : nan_in_input(W); };
}

// Where NaN comes from in the measures over pairs of nodes.
NanCause pairs_cause(const Eigen::MatrixXf &W) {
  // With fewer than 2 rows there is no pair of nodes, which is named before the input's contents:
  // a 1 x 1 matrix gives "no pair of nodes in a 1 x 1 matrix".
  return
      [&W] { return W.rows() < 2 ? "no pair of nodes in a " + shape_text(W) + " matrix" : nan_in_input(W); };
}

// The default cause: NaN or an infinity in the input, else "" so that the note names no cause.
NanCause input_cause(const Eigen::MatrixXf &W) {
  return [&W] { return nan_in_input(W); };
}
} // namespace

// Built once, on the first call, as a function-local static; main searches it by name and prints
// it in this order in the help.
const std::vector<Verb> &measure_verbs() {
  static const std::vector<Verb> verbs = {
      {"shortest_paths",
       {"INPUT.csv", "OUTPUT.csv", "INVERT"},
       "shortest path lengths (1 / strength per edge), or their inverses with INVERT 1",
       [](const Args &a) {
         // The flag is parsed before the file is read, so a bad INVERT is refused without opening
         // the input.
         const bool invert = parse_flag(a[2], "INVERT");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "shortest_paths");
         // The path measures go through paths_checked, so an empty result from a square, non-empty
         // W is refused as a negative strength rather than written as an empty file.
         write_matrix(paths_checked(nodara::shortest_paths(W, invert), W, a[0], "shortest_paths"), a[1],
                      input_cause(W));
       }},
      {"global_efficiency", in_out, "mean off-diagonal coefficient of an efficiency matrix (1 x 1)",
       [](const Args &a) {
         const Eigen::MatrixXf E = read_matrix(a[0]);
         require_square(E, a[0], "global_efficiency");
         // A 1 x 1 or 0 x 0 E has no off-diagonal coefficient to average, and pairs_cause names
         // that when the scalar is NaN.
         write_scalar(nodara::global_efficiency(E), a[1], pairs_cause(E));
       }},
      {"nodal_global_efficiency", in_out, "per node, mean inverse shortest path length to the others",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "nodal_global_efficiency");
         // Like shortest_paths, an empty column from a non-empty W is read as a negative strength.
         write_column(paths_checked(nodara::nodal_global_efficiency(W), W, a[0], "nodal_global_efficiency"),
                      a[1], pairs_cause(W));
       }},
      {"local_efficiency", in_out, "per node, weighted local efficiency with cube roots",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "local_efficiency");
         // No paths_checked here: NaN is put down to a negative coefficient under the cube roots,
         // else to the input.
         write_column(nodara::local_efficiency(W), a[1], cube_root_cause(W));
       }},
      {"make_symmetric",
       {"INPUT.csv", "OUTPUT.csv", "DIAG_ONE"},
       "upper triangle mirrored below the diagonal, diagonal 1 with DIAG_ONE 1, else 0",
       [](const Args &a) {
         const bool diag_one = parse_flag(a[2], "DIAG_ONE");
         const Eigen::MatrixXf M = read_matrix(a[0]);
         require_square(M, a[0], "make_symmetric");
         write_matrix(nodara::make_symmetric(M, diag_one), a[1], input_cause(M));
       }},
      {"cuberoot", in_out, "single-precision cube root of every coefficient (NaN for negatives)",
       [](const Args &a) {
         const Eigen::MatrixXf M = read_matrix(a[0]);
         // Works element-wise on any shape, so there is no square check; unlike cube_root_cause,
         // the cause counts a negative coefficient anywhere, the diagonal included.
         write_matrix(Eigen::MatrixXf(M.unaryExpr([](float x) { return nodara::cuberoot(x); })), a[1],
                      [&M] { return (M.array() < 0).any() ? "a negative coefficient" : nan_in_input(M); });
       }},
      {"adjacency_binary_matrix",
       {"INPUT.csv", "OUTPUT.csv", "SYMMETRIC"},
       "1 where a strength is positive, diagonal 1; upper triangle mirrored with SYMMETRIC 1",
       [](const Args &a) {
         const bool symmetric = parse_flag(a[2], "SYMMETRIC");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "adjacency_binary_matrix");
         // An integer matrix holds no NaN, so no cause is passed.
         write_int_matrix(nodara::adjacency_binary_matrix(W, symmetric), a[1]);
       }},
      {"degree", in_out, "per row, the number of non-zero coefficients",
       [](const Args &a) { write_column(nodara::degree(read_matrix(a[0])), a[1]); }},
      {"strength", in_out, "per column, the sum of its coefficients",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         // Sums need no square matrix; NaN can only come from the input.
         write_column(nodara::strength(W), a[1], input_cause(W));
       }},
      {"degree_weighted_undirected", in_out, "per row, the sum of its coefficients",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         write_column(nodara::degree_weighted_undirected(W), a[1], input_cause(W));
       }},
      {"clustering_coeff", in_out, "per node, weighted clustering coefficient with cube roots",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "clustering_coeff");
         // Same checks and NaN cause as local_efficiency.
         write_column(nodara::clustering_coeff(W), a[1], cube_root_cause(W));
       }},
      {"eigenvector_centrality", in_out, "per node, the leading eigenvector's absolute values",
       [](const Args &a) {
         const Eigen::MatrixXf W = read_matrix(a[0]);
         require_square(W, a[0], "eigenvector_centrality");
         write_column(nodara::eigenvector_centrality(W), a[1], [&W] {
           const std::string cause = nan_in_input(W);
           // When the input is finite, a NaN is put down to the eigen-solver.
           return cause.empty() ? "the eigen-solver did not converge" : cause;
         });
       }},
      {"triangles", in_out, "not computed: always an empty matrix",
       [](const Args &a) { write_matrix(nodara::triangles(read_matrix(a[0])), a[1]); }},
      {"closeness_centrality", in_out, "not computed: always an empty result",
       [](const Args &a) { write_column(nodara::closeness_centrality(read_matrix(a[0])), a[1]); }},
      {"within_module_degree_z_score", in_out, "not computed: always an empty result",
       [](const Args &a) { write_column(nodara::within_module_degree_z_score(read_matrix(a[0])), a[1]); }},
      {"minimum_spanning_tree",
       {"INPUT.csv", "OUTPUT.csv", "USE_DISTANCE", "INVERT"},
       "Kruskal tree (strongest connections with INVERT 1, over row distances with USE_DISTANCE 1):\n"
       "      tree weights to OUTPUT, its links to OUTPUT with .links before the extension",
       [](const Args &a) {
         // Both flags are parsed before the file is read: a[2] is USE_DISTANCE and a[3] is INVERT.
         const bool use_distance = parse_flag(a[2], "USE_DISTANCE"), invert = parse_flag(a[3], "INVERT");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         // Distances are between rows, and each column of the tree is a node among them.
         if (use_distance && W.rows() != 0 && W.cols() > W.rows())
           throw usage_error(
               a[0] + " holds a " + shape_text(W) +
               " matrix; minimum_spanning_tree with USE_DISTANCE 1 needs no more columns than rows");
         // Refused before computing: 100000 rows give 1e10 floats of 4 bytes, 4e10 bytes per copy,
         // 1.6e11 bytes for 4 copies, checked against half of the available memory.
         if (use_distance)
           check_memory_for(W.rows(), W.rows(), distance_copies, "distances");
         const auto [weights, links] = nodara::mst::minimum_spanning_tree(W, use_distance, invert);
         // The links go beside the weights, "out/tree.csv" giving "out/tree.links.csv"; if either
         // path cannot be written, the earlier file of the pair is left as it was.
         write_matrices(
             {{weights, a[1]}, {Eigen::MatrixXf(links.cast<float>()), tagged_path(a[1], "links")}});
       }},
      {"links", in_out, "(row, column) of every non-zero entry, one per line",
       [](const Args &a) { write_int_matrix(nodara::mst::links(read_matrix(a[0])), a[1]); }},
      {"weights", in_out, "the values of the entries that links lists, as one column",
       [](const Args &a) {
         const Eigen::MatrixXf T = read_matrix(a[0]);
         write_column(nodara::mst::weights(T), a[1], input_cause(T));
       }},
      {"distance_matrix", in_out, "Euclidean distances between the rows",
       [](const Args &a) {
         const Eigen::MatrixXf X = read_matrix(a[0]);
         // The check comes after the read, since the row count is known only then, and before any
         // n x n matrix is built.
         check_memory_for(X.rows(), X.rows(), distance_copies);
         write_matrix(nodara::distance_matrix(X), a[1], input_cause(X));
       }},
      {"treatment", in_out, "NaN and infinite coefficients set to 0",
       [](const Args &a) {
         Eigen::MatrixXf m = read_matrix(a[0]);
         // treatment changes m in place, and no cause is passed to the writer.
         nodara::treatment(m);
         write_matrix(m, a[1]);
       }},
  };
  return verbs;
}

} // namespace driver
