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
} // namespace

const std::vector<Verb> &measure_verbs() {
  static const std::vector<Verb> verbs = {
      {"shortest_paths",
       {"INPUT.csv", "OUTPUT.csv", "INVERT"},
       "shortest path lengths (1 / strength per edge), or their inverses with INVERT 1",
       [](const Args &a) {
         write_matrix(nodara::shortest_paths(read_matrix(a[0]), parse_flag(a[2], "INVERT")), a[1]);
       }},
      {"global_efficiency", in_out, "mean off-diagonal coefficient of an efficiency matrix (1 x 1)",
       [](const Args &a) { write_scalar(nodara::global_efficiency(read_matrix(a[0])), a[1]); }},
      {"nodal_global_efficiency", in_out, "per node, mean inverse shortest path length to the others",
       [](const Args &a) { write_column(nodara::nodal_global_efficiency(read_matrix(a[0])), a[1]); }},
      {"local_efficiency", in_out, "per node, weighted local efficiency with cube roots",
       [](const Args &a) { write_column(nodara::local_efficiency(read_matrix(a[0])), a[1]); }},
      {"make_symmetric",
       {"INPUT.csv", "OUTPUT.csv", "DIAG_ONE"},
       "upper triangle mirrored below the diagonal, diagonal 1 with DIAG_ONE 1, else 0",
       [](const Args &a) {
         write_matrix(nodara::make_symmetric(read_matrix(a[0]), parse_flag(a[2], "DIAG_ONE")), a[1]);
       }},
      {"cuberoot", in_out, "single-precision cube root of every coefficient (NaN for negatives)",
       [](const Args &a) {
         write_matrix(
             Eigen::MatrixXf(read_matrix(a[0]).unaryExpr([](float x) { return nodara::cuberoot(x); })), a[1]);
       }},
      {"adjacency_binary_matrix",
       {"INPUT.csv", "OUTPUT.csv", "SYMMETRIC"},
       "1 where a strength is positive, diagonal 1; upper triangle mirrored with SYMMETRIC 1",
       [](const Args &a) {
         write_int_matrix(nodara::adjacency_binary_matrix(read_matrix(a[0]), parse_flag(a[2], "SYMMETRIC")),
                          a[1]);
       }},
      {"degree", in_out, "per row, the number of non-zero coefficients",
       [](const Args &a) { write_column(nodara::degree(read_matrix(a[0])), a[1]); }},
      {"strength", in_out, "per column, the sum of its coefficients",
       [](const Args &a) { write_column(nodara::strength(read_matrix(a[0])), a[1]); }},
      {"degree_weighted_undirected", in_out, "per row, the sum of its coefficients",
       [](const Args &a) { write_column(nodara::degree_weighted_undirected(read_matrix(a[0])), a[1]); }},
      {"clustering_coeff", in_out, "per node, weighted clustering coefficient with cube roots",
       [](const Args &a) { write_column(nodara::clustering_coeff(read_matrix(a[0])), a[1]); }},
      {"eigenvector_centrality", in_out, "per node, the leading eigenvector's absolute values",
       [](const Args &a) { write_column(nodara::eigenvector_centrality(read_matrix(a[0])), a[1]); }},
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
         const bool use_distance = parse_flag(a[2], "USE_DISTANCE"), invert = parse_flag(a[3], "INVERT");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         if (use_distance)
           check_memory_for(W.rows(), W.rows(), distance_copies, "distances");
         const auto [weights, links] = nodara::mst::minimum_spanning_tree(W, use_distance, invert);
         write_matrices(
             {{weights, a[1]}, {Eigen::MatrixXf(links.cast<float>()), tagged_path(a[1], "links")}});
       }},
      {"links", in_out, "(row, column) of every non-zero entry, one per line",
       [](const Args &a) { write_int_matrix(nodara::mst::links(read_matrix(a[0])), a[1]); }},
      {"weights", in_out, "the values of the entries that links lists, as one column",
       [](const Args &a) { write_column(nodara::mst::weights(read_matrix(a[0])), a[1]); }},
      {"distance_matrix", in_out, "Euclidean distances between the rows",
       [](const Args &a) {
         const Eigen::MatrixXf X = read_matrix(a[0]);
         check_memory_for(X.rows(), X.rows(), distance_copies);
         write_matrix(nodara::distance_matrix(X), a[1]);
       }},
      {"treatment", in_out, "NaN and infinite coefficients set to 0",
       [](const Args &a) {
         Eigen::MatrixXf m = read_matrix(a[0]);
         nodara::treatment(m);
         write_matrix(m, a[1]);
       }},
  };
  return verbs;
}

} // namespace driver
