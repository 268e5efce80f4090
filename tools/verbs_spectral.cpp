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

// Narrows parse_count's unsigned long to unsigned. Where unsigned long is wider, "4294967296"
// passes parse_count and is refused here, while 4294967295 passes both.
unsigned parse_unsigned(const std::string &text, const char *what) {
  const unsigned long value = parse_count(text, what);
  if (value > std::numeric_limits<unsigned>::max())
    throw usage_error(std::string(what) + " is too large: '" + text + "'");
  return static_cast<unsigned>(value);
}

// The spectral distances compare two square matrices, each from its own file.
void require_square_pair(const Eigen::MatrixXf &A, const Eigen::MatrixXf &B, const Args &a,
                         const char *what) {
  // A is checked against the first path before B against the second, so a non-square A is the one
  // reported when both are.
  require_square(A, a[0], what);
  require_square(B, a[1], what);
}

std::string two_shapes(const Eigen::MatrixXf &A, const Eigen::MatrixXf &B, const Args &a) {
  // For example, "a.csv holds a 3 x 3 matrix and b.csv a 4 x 4 one".
  return a[0] + " holds a " + shape_text(A) + " matrix and " + a[1] + " a " + shape_text(B) + " one";
}

// Where the NaN of a decomposition comes from: what its input holds, else the solver.
NanCause solver_cause(const Eigen::MatrixXf &A, const Eigen::MatrixXf *B = nullptr) {
  // A is held by reference and B by pointer, so both must live until the writer calls this. B is
  // examined only when A gives no cause, and with finite inputs the NaN is put down to the solver.
  return [&A, B] {
    std::string cause = nan_in_input(A);
    if (cause.empty() && B)
      cause = nan_in_input(*B);
    return cause.empty() ? "the eigen-solver did not converge" : cause;
  };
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
         // No cause is passed, so a NaN in the result is counted without a reason.
         write_matrix(
             nodara::filter_matrix(read_matrix(a[0]), parse_number(a[2], "LOW"), parse_number(a[3], "HIGH")),
             a[1]);
       }},
      {"filter_percentage_matrix",
       {"INPUT.csv", "OUTPUT.csv", "FRACTION", "EXCLUDE_DIAGONAL"},
       "the floor(n^2 x FRACTION) largest coefficients kept, all others 0; no diagonal with\n"
       "      EXCLUDE_DIAGONAL 1",
       [](const Args &a) {
         // With n = 4 and FRACTION 0.25, the summary's floor(16 x 0.25) keeps 4 coefficients.
         const float fraction = parse_number(a[2], "FRACTION");
         const bool exclude_diagonal = parse_flag(a[3], "EXCLUDE_DIAGONAL");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         write_matrix(nodara::filter_percentage_matrix(W, fraction, exclude_diagonal), a[1],
                      [&W] { return nan_in_input(W); });
       }},
      {"laplacian",
       {"INPUT.csv", "OUTPUT.csv", "NORMALIZED"},
       "graph Laplacian D - W, or I - D^-1/2 W D^-1/2 with NORMALIZED 1",
       [](const Args &a) {
         const bool normalized = parse_flag(a[2], "NORMALIZED");
         const Eigen::MatrixXf W = read_matrix(a[0]);
         // The normalised form needs a square matrix; the plain form needs only rows <= cols, so a
         // 3 x 4 input is accepted and a 4 x 3 one refused.
         if (normalized)
           require_square(W, a[0], "laplacian with NORMALIZED 1");
         else if (W.rows() > W.cols())
           throw usage_error(a[0] + " holds a " + shape_text(W) +
                             " matrix; laplacian needs no more rows than columns");
         // The degree is the row sum less the diagonal: the row (1, -2, 0.5) with 1 on the
         // diagonal gives -0.5 - 1 = -1.5, which is negative. minCoeff needs at least one
         // coefficient, hence the size test.
         write_matrix(nodara::laplacian(W, normalized), a[1], [&W, normalized] {
           // The normalised form scales by the inverse square roots of the degrees.
           if (normalized && W.size() != 0 && (W.rowwise().sum() - W.diagonal()).minCoeff() < 0)
             return std::string("a node of negative degree");
           return nan_in_input(W);
         });
       }},
      {"spectral_euclidean",
       {"A.csv", "B.csv", "OUTPUT.csv", "K"},
       "distance between the eigenvalue spectra of A and B (1 x 1); graphs of different sizes\n"
       "      are compared only with K > 0 or K = -1",
       [](const Args &a) {
         // Parsed as a signed int, since K = -1 is a valid value.
         const int k = parse_whole<int>(a[3], "K");
         Eigen::MatrixXf A = read_matrix(a[0]), B = read_matrix(a[1]);
         require_square_pair(A, B, a, "spectral_euclidean");
         // Matrices of different sizes pass only with K > 0 or K = -1; K = 0 with a 3 x 3 and a 4
         // x 4 matrix is refused.
         if (!(k > 0 || k == -1) && !nodara::are_equal_size(A, B))
           throw usage_error(
               two_shapes(A, B, a) +
               "; spectral_euclidean compares matrices of different sizes only with K > 0 or K = -1");
         // solver_cause keeps a pointer to the local B, which lives until write_scalar returns.
         write_scalar(nodara::distances::spectral_euclidean(A, B, k), a[2], solver_cause(A, &B));
       }},
      {"spectral_k_euclidean",
       {"A.csv", "B.csv", "OUTPUT.csv", "K"},
       "relative distance between the K largest Laplacian eigenvalues of A and B (1 x 1)",
       [](const Args &a) {
         const int k = parse_whole<int>(a[3], "K");
         Eigen::MatrixXf A = read_matrix(a[0]), B = read_matrix(a[1]);
         require_square_pair(A, B, a, "spectral_k_euclidean");
         if (!nodara::are_equal_size(A, B))
           throw usage_error(two_shapes(A, B, a) + "; spectral_k_euclidean needs two matrices of one size");
         if (A.rows() == 0)
           throw usage_error(a[0] + " and " + a[1] +
                             " hold 0 x 0 matrices, which have no eigenvalues to compare");
         // Checked after equal size and non-emptiness, so A.rows() is the node count of both: for
         // 5 x 5 matrices, K 6 gives "K must be from 1 to 5, the number of nodes, not 6".
         if (k < 1 || k > A.rows())
           throw usage_error("K must be from 1 to " + std::to_string(A.rows()) +
                             ", the number of nodes, not " + a[3]);
         write_scalar(nodara::distances::spectral_k_euclidean(A, B, k), a[2], [&A, &B] {
           std::string cause = nan_in_input(A);
           if (cause.empty())
             cause = nan_in_input(B);
           // Finite spectra give NaN only as 0 / 0: both lists of the K largest eigenvalues are 0.
           return cause.empty() ? "the K largest Laplacian eigenvalues of both graphs are 0" : cause;
         });
       }},
      {"mds",
       {"INPUT.csv", "OUTPUT.csv", "DIMENSIONS"},
       "classical scaling of a distance matrix: n x DIMENSIONS coordinates",
       [](const Args &a) {
         // DIMENSIONS is not checked against n here; any unsigned value goes to the library.
         const unsigned dimensions = parse_unsigned(a[2], "DIMENSIONS");
         const Eigen::MatrixXf D = read_matrix(a[0]);
         require_square(D, a[0], "mds");
         write_matrix(nodara::mds(D, dimensions), a[1], solver_cause(D));
       }},
      {"are_equal_size",
       {"A.csv", "B.csv", "OUTPUT.csv"},
       "1 when A and B have the same numbers of rows and of columns, else 0 (1 x 1)",
       [](const Args &a) {
         // No shape checks: any two matrices are compared, giving 1 or 0.
         write_scalar(nodara::are_equal_size(read_matrix(a[0]), read_matrix(a[1])) ? 1.0f : 0.0f, a[2]);
       }},
      {"watts_strogatz",
       {"OUTPUT.csv", "N", "K", "P", "SEED"},
       "small-world graph: ring of N nodes with K nearest neighbours, edges rewired with\n"
       "      probability P; a given SEED repeats a graph",
       [](const Args &a) {
         const unsigned n = parse_unsigned(a[1], "N"), k = parse_unsigned(a[2], "K");
         const float p = parse_number(a[3], "P");
         // The n x n float result is checked against memory before it is generated: N 200000 gives
         // 4e10 floats, or 1.6e11 bytes.
         check_memory_for(n, n, 1);
         Eigen::MatrixXf graph;
         try {
           // SEED is the one optional argument: with five arguments it is parsed as a 32-bit
           // unsigned seed, and without it the unseeded overload is called.
           graph = a.size() > 4 ? nodara::watts_strogatz(n, k, p, parse_whole<std::uint32_t>(a[4], "SEED"))
                                : nodara::watts_strogatz(n, k, p);
         } catch (const std::bad_alloc &) {
           // 4.0 makes the product a double, so n * n does not wrap in unsigned: n = 100000 gives
           // 4e10 bytes, not a wrapped value.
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
