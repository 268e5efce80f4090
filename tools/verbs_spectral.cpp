// Driver functions of the matrix utilities, the spectral methods and the small-world generator.
#include "driver.h"

#include "nodara/spectral.h"
#include "nodara/utils.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace driver {

namespace {

unsigned parse_unsigned(const std::string &text, const char *what) {
  const unsigned long value = parse_count(text, what);
  if (value > std::numeric_limits<unsigned>::max())
    throw usage_error(std::string(what) + " is too large: '" + text + "'");
  return static_cast<unsigned>(value);
}

} // namespace

const std::vector<Verb> &spectral_verbs() {
  static const std::vector<Verb> verbs = {
      {"is_symmetric",
       {"INPUT.csv", "OUTPUT.csv"},
       "1 when the matrix is square and equals its transpose, else 0 (1 x 1)",
       [](const Args &a) { write_scalar(nodara::is_symmetric(read_matrix(a[0])) ? 1.0f : 0.0f, a[1]); }},
      {"filter_matrix",
       {"INPUT.csv", "OUTPUT.csv", "LOW", "HIGH"},
       "coefficients with LOW <= w <= HIGH kept, all others 0",
       [](const Args &a) {
         write_matrix(
             nodara::filter_matrix(read_matrix(a[0]), parse_number(a[2], "LOW"), parse_number(a[3], "HIGH")),
             a[1]);
       }},
      {"filter_percentage_matrix",
       {"INPUT.csv", "OUTPUT.csv", "FRACTION", "EXCLUDE_DIAGONAL"},
       "the floor(n^2 x FRACTION) largest coefficients kept, all others 0; no diagonal with\n"
       "      EXCLUDE_DIAGONAL 1",
       [](const Args &a) {
         write_matrix(nodara::filter_percentage_matrix(read_matrix(a[0]), parse_number(a[2], "FRACTION"),
                                                       parse_flag(a[3], "EXCLUDE_DIAGONAL")),
                      a[1]);
       }},
      {"laplacian",
       {"INPUT.csv", "OUTPUT.csv", "NORMALIZED"},
       "graph Laplacian D - W, or I - D^-1/2 W D^-1/2 with NORMALIZED 1",
       [](const Args &a) {
         write_matrix(nodara::laplacian(read_matrix(a[0]), parse_flag(a[2], "NORMALIZED")), a[1]);
       }},
      {"spectral_euclidean",
       {"A.csv", "B.csv", "OUTPUT.csv", "K"},
       "distance between the eigenvalue spectra of A and B (1 x 1); graphs of different sizes\n"
       "      are compared only with K > 0 or K = -1",
       [](const Args &a) {
         Eigen::MatrixXf A = read_matrix(a[0]), B = read_matrix(a[1]);
         write_scalar(nodara::distances::spectral_euclidean(A, B, parse_whole<int>(a[3], "K")), a[2]);
       }},
      {"spectral_k_euclidean",
       {"A.csv", "B.csv", "OUTPUT.csv", "K"},
       "relative distance between the K largest Laplacian eigenvalues of A and B (1 x 1)",
       [](const Args &a) {
         Eigen::MatrixXf A = read_matrix(a[0]), B = read_matrix(a[1]);
         write_scalar(nodara::distances::spectral_k_euclidean(A, B, parse_whole<int>(a[3], "K")), a[2]);
       }},
      {"mds",
       {"INPUT.csv", "OUTPUT.csv", "DIMENSIONS"},
       "classical scaling of a distance matrix: n x DIMENSIONS coordinates",
       [](const Args &a) {
         write_matrix(nodara::mds(read_matrix(a[0]), parse_unsigned(a[2], "DIMENSIONS")), a[1]);
       }},
      {"are_equal_size",
       {"A.csv", "B.csv", "OUTPUT.csv"},
       "1 when A and B have the same numbers of rows and of columns, else 0 (1 x 1)",
       [](const Args &a) {
         write_scalar(nodara::are_equal_size(read_matrix(a[0]), read_matrix(a[1])) ? 1.0f : 0.0f, a[2]);
       }},
      {"watts_strogatz",
       {"OUTPUT.csv", "N", "K", "P", "SEED"},
       "small-world graph: ring of N nodes with K nearest neighbours, edges rewired with\n"
       "      probability P; a given SEED repeats a graph",
       [](const Args &a) {
         const unsigned n = parse_unsigned(a[1], "N"), k = parse_unsigned(a[2], "K");
         const float p = parse_number(a[3], "P");
         check_memory_for(n, n, 1);
         Eigen::MatrixXf graph;
         try {
           graph = a.size() > 4 ? nodara::watts_strogatz(n, k, p, parse_whole<std::uint32_t>(a[4], "SEED"))
                                : nodara::watts_strogatz(n, k, p);
         } catch (const std::bad_alloc &) {
           throw usage_error("not enough memory for the " + std::to_string(n) + " x " + std::to_string(n) +
                             " result (" + size_text(4.0 * n * n) + ")");
         }
         write_matrix(graph, a[0]);
       },
       1},
  };
  return verbs;
}

} // namespace driver
