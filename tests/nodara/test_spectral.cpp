/*
 * Tests nodara's spectral routines: the plain and normalized graph Laplacian, two spectral
 * distances between graphs, classical multidimensional scaling and the Watts–Strogatz generator.
 * Table-driven cases feed small named graphs through each function and compare the result with
 * hand-computed matrices or numbers, where NaN stands for a refused or undefined result. The
 * helpers in the anonymous namespace let random results be checked by their properties rather than
 * by value: they compare matrices within a tolerance, compute distances between rows, summarize an
 * adjacency matrix and compute mean clustering. The MDS tests capture standard output because mds
 * prints eigenvalues there.
 */
#include "nodara/spectral.h"

#include "matrix_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Eigen::MatrixXf;
// Quiet NaN serves both as a bad input and as the expected result of a refusal.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult near(const MatrixXf &got, const MatrixXf &want, float tolerance = 1e-6f) {
  // The shape is checked first so that the element loop never indexes outside `want`.
  if (got.rows() != want.rows() || got.cols() != want.cols())
    return ::testing::AssertionFailure()
           << "shape " << got.rows() << "x" << got.cols() << ", want " << want.rows() << "x" << want.cols();
  // Two entries match when they are within tolerance or both NaN. The negated form makes a NaN on
  // one side only fail, because every comparison with NaN is false. With tolerance 0 this is an
  // exact comparison, apart from NaN.
  for (Eigen::Index i = 0; i < got.rows(); ++i)
    for (Eigen::Index j = 0; j < got.cols(); ++j)
      if (!(std::abs(got(i, j) - want(i, j)) <= tolerance ||
            (std::isnan(got(i, j)) && std::isnan(want(i, j)))))
        return ::testing::AssertionFailure()
               << "at (" << i << ", " << j << ") " << got(i, j) << ", want " << want(i, j) << "\n"
               << got;
  return ::testing::AssertionSuccess();
}

// Small named graphs.
const MatrixXf edge_k2 = rows_of({{0, 1}, {1, 0}});
const MatrixXf complete_k3 = rows_of({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}});
const MatrixXf path_p3 = rows_of({{0, 1, 0}, {1, 0, 1}, {0, 1, 0}});
// K3 on nodes 0 to 2 plus node 3 with no edges. Its Laplacian spectrum is that of K3, {0, 3, 3},
// with one more 0, which the padding and isolated-node cases rely on.
const MatrixXf k3_and_isolated_node = rows_of({{0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}});

// Pairwise Euclidean distances between the rows of X.
MatrixXf row_distances(const MatrixXf &X) {
  MatrixXf D(X.rows(), X.rows());
  for (Eigen::Index i = 0; i < X.rows(); ++i)
    for (Eigen::Index j = 0; j < X.rows(); ++j)
      D(i, j) = (X.row(i) - X.row(j)).norm();
  return D;
}

// Summary of an adjacency matrix. Each flag starts true and is cleared by the first entry that
// breaks it. `count` is the number of nonzero entries strictly above the diagonal, which are the
// undirected edges when the matrix is symmetric.
struct Edges {
  bool symmetric = true, zero_diagonal = true, binary = true;
  Eigen::Index count = 0;
};

Edges edges_of(const MatrixXf &A) {
  Edges e;
  for (Eigen::Index i = 0; i < A.rows(); ++i)
    for (Eigen::Index j = 0; j < A.cols(); ++j) {
      e.symmetric = e.symmetric && A(i, j) == A(j, i);
      e.zero_diagonal = e.zero_diagonal && (i != j || A(i, j) == 0);
      e.binary = e.binary && (A(i, j) == 0 || A(i, j) == 1);
      // The bool converts to 0 or 1, so each nonzero upper entry adds exactly one.
      e.count += (i < j && A(i, j) != 0);
    }
  return e;
}

// Mean local clustering of a symmetric 0/1 graph (nodes of degree < 2 count 0).
double mean_clustering(const MatrixXf &A) {
  // Working in double keeps the cube of a 0/1 matrix and the ratios exact enough for the 1e-12
  // check below.
  const Eigen::MatrixXd B = A.cast<double>();
  // (B³)ᵢᵢ counts the closed walks of length 3 from i, which is twice the number of triangles
  // through i. d(d−1) is twice the number of neighbour pairs, so the ratio is the local clustering
  // coefficient. Example: in K3 each node has (B³)ᵢᵢ = 2 and d = 2, giving 2 / 2 = 1.
  const Eigen::MatrixXd triangles = B * B * B;
  double sum = 0;
  for (Eigen::Index i = 0; i < B.rows(); ++i) {
    const double d = B.row(i).sum();
    // Nodes with fewer than two neighbours add nothing to the sum but still count in the divisor.
    if (d >= 2)
      sum += triangles(i, i) / (d * (d - 1));
  }
  return sum / static_cast<double>(B.rows());
}

// A spectral distance between A and B over k eigenvalues; NaN in `want` means refused or undefined.
struct DistanceCase {
  std::string name;
  MatrixXf A, B;
  // Passed straight to the distance. Its meaning (padding switch or number of eigenvalues) depends
  // on the function under test.
  int k;
  float want;
};

// The distances take their arguments by non-const reference, so each case also checks that they
// come back unchanged.
void expect_distances(float (*distance)(MatrixXf &, MatrixXf &, int),
                      const std::vector<DistanceCase> &cases) {
  for (const DistanceCase &c : cases) {
    // Copies are passed so that c.A and c.B stay intact as the reference for the
    // unchanged-argument check.
    MatrixXf A = c.A, B = c.B;
    const float got = distance(A, B, c.k);
    // EXPECT_NEAR never matches NaN, so the refused cases are checked with isnan instead.
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
    else
      EXPECT_NEAR(got, c.want, 2e-6f) << c.name;
    // Tolerance 0 makes this an exact comparison.
    EXPECT_TRUE(near(A, c.A, 0) && near(B, c.B, 0)) << c.name << ": arguments changed";
  }
}

} // namespace

TEST(Laplacian, DegreeMinusWeights) {
  struct Case {
    std::string name;
    MatrixXf W;
    MatrixXf want;
  };
  // The expected matrices are D − W, with D holding the row sums. A self-loop adds to both D and
  // W, so it cancels: row {2, 1} has degree 3 and diagonal 3 − 2 = 1. For the 2×3 input the row
  // sums 6 and 15 go on the leading diagonal, giving 6 − 1 = 5 and 15 − 5 = 10. Inputs with more
  // rows than columns come back as 0×0.
  const std::vector<Case> cases = {
      {"single edge", edge_k2, rows_of({{1, -1}, {-1, 1}})},
      {"self-loop cancels", rows_of({{2, 1}, {1, 0}}), rows_of({{1, -1}, {-1, 1}})},
      {"path", path_p3, rows_of({{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}})},
      {"asymmetric weights take row sums", rows_of({{0, 2}, {3, 0}}), rows_of({{2, -2}, {-3, 3}})},
      {"fewer rows than columns", rows_of({{1, 2, 3}, {4, 5, 6}}), rows_of({{5, -2, -3}, {-4, 10, -6}})},
      {"more rows than columns is refused", rows_of({{1, 2}, {3, 4}, {5, 6}}), MatrixXf(0, 0)},
      {"empty", MatrixXf(0, 0), MatrixXf(0, 0)},
      {"columns without rows", MatrixXf(0, 3), MatrixXf(0, 3)},
      {"rows without columns", MatrixXf(3, 0), MatrixXf(0, 0)},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(near(nodara::laplacian(c.W, false), c.want)) << c.name;
}

TEST(Laplacian, NormalizedIsSymmetricallyScaled) {
  const float h = 1.0f / std::sqrt(2.0f);
  struct Case {
    std::string name;
    MatrixXf W;
    MatrixXf want;
  };
  // The expected matrices match I − D^−1/2 W D^−1/2 with W's diagonal left out. Nodes of positive
  // degree get 1 on the diagonal and isolated nodes get 0. In the path the ends have degree 1 and
  // the middle node degree 2, so the off-diagonal entries are −1/√(1·2) = −h. In the weighted
  // pair, −4/√(4·4) = −1.
  const std::vector<Case> cases = {
      {"single edge", edge_k2, rows_of({{1, -1}, {-1, 1}})},
      {"self-loop ignored", rows_of({{2, 1}, {1, 0}}), rows_of({{1, -1}, {-1, 1}})},
      {"path", path_p3, rows_of({{1, -h, 0}, {-h, 1, -h}, {0, -h, 1}})},
      {"weighted pair", rows_of({{0, 4}, {4, 0}}), rows_of({{1, -1}, {-1, 1}})},
      {"isolated node stays 0", k3_and_isolated_node,
       rows_of({{1, -0.5f, -0.5f, 0}, {-0.5f, 1, -0.5f, 0}, {-0.5f, -0.5f, 1, 0}, {0, 0, 0, 0}})},
      {"non-square is refused", rows_of({{1, 2, 3}, {4, 5, 6}}), MatrixXf(0, 0)},
      {"empty", MatrixXf(0, 0), MatrixXf(0, 0)},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(near(nodara::laplacian(c.W, true), c.want)) << c.name;
}

TEST(Laplacian, NormalizedNegativeDegreeIsNaN) {
  // Nodes 0 and 1 have degree −1, which has no real square root, so their entries are NaN. Node 2
  // has no edges and keeps its 0.
  const MatrixXf L = nodara::laplacian(rows_of({{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}}), true);
  EXPECT_TRUE(std::isnan(L(0, 0)));
  EXPECT_TRUE(std::isnan(L(0, 1)));
  EXPECT_EQ(L(2, 2), 0.0f);
}

TEST(SpectralEuclidean, ComparesSpectra) {
  const MatrixXf diag21 = rows_of({{2, 0}, {0, 1}});
  using Case = DistanceCase;
  // The spectra are the eigenvalues of the matrices as given, paired in sorted order. diag21 has
  // {2, 1} and the identity {1, 1}, so the distance is √((2−1)² + 0²) = 1. Triangle against path
  // pairs {2, −1, −1} with {√2, 0, −√2}, giving the differences 2−√2, 1 and √2−1. Padding, turned
  // on only by k = −1 or k > 0, matches adding isolated nodes with eigenvalue 0: {2, 1, 0} against
  // {1, 1, 1} gives √2.
  const std::vector<Case> cases = {
      {"same size", diag21, MatrixXf::Identity(2, 2), 0, 1.0f},
      {"different sizes refused without padding", diag21, MatrixXf::Identity(3, 3), 0, nan_f},
      {"k = -2 does not pad", diag21, MatrixXf::Identity(3, 3), -2, nan_f},
      {"k = -1 pads", diag21, MatrixXf::Identity(3, 3), -1, std::sqrt(2.0f)},
      {"k > 0 pads", diag21, MatrixXf::Identity(3, 3), 3, std::sqrt(2.0f)},
      {"padding pairs zeros with an isolated node", complete_k3, k3_and_isolated_node, 1, 0.0f},
      {"padding is symmetric in its arguments", k3_and_isolated_node, complete_k3, -1, 0.0f},
      {"triangle against path", complete_k3, path_p3, 0,
       std::sqrt(std::pow(2 - std::sqrt(2.0f), 2.0f) + 1 + std::pow(std::sqrt(2.0f) - 1, 2.0f))},
      {"only the lower triangle is read", rows_of({{1, 5}, {0, 1}}), MatrixXf::Identity(2, 2), 0, 0.0f},
      {"non-square refused", rows_of({{1, 2, 3}, {4, 5, 6}}), rows_of({{1, 2, 3}, {4, 5, 6}}), 0, nan_f},
      {"non-square refused when padding", MatrixXf::Identity(2, 2), rows_of({{1, 2, 3}, {4, 5, 6}}), 1,
       nan_f},
      {"NaN input", rows_of({{nan_f, 0}, {0, 1}}), MatrixXf::Identity(2, 2), 0, nan_f},
      {"empty graphs", MatrixXf(0, 0), MatrixXf(0, 0), 0, 0.0f},
  };
  expect_distances(nodara::distances::spectral_euclidean, cases);
}

TEST(SpectralKEuclidean, ComparesLargestLaplacianEigenvalues) {
  const MatrixXf double_edge = rows_of({{0, 2}, {2, 0}});
  using Case = DistanceCase;
  // The expected values match √(Σ(λA−λB)² / min(ΣλA², ΣλB²)) over the k largest Laplacian
  // eigenvalues. For edge_k2 against double_edge with k = 1 this is √(4/4) = 1. For triangle
  // against path with k = 2, {3, 3} against {3, 1} gives √(4 / min(18, 10)). With k = 0 both sums
  // are empty.
  const std::vector<Case> cases = {
      {"largest eigenvalues 2 and 4", edge_k2, double_edge, 1, 1.0f},
      {"both eigenvalues", edge_k2, double_edge, 2, 1.0f},
      {"triangle against path, k = 1", complete_k3, path_p3, 1, 0.0f},
      {"triangle against path, k = 2", complete_k3, path_p3, 2, std::sqrt(4.0f / 10.0f)},
      {"k = 0 is 0 / 0", edge_k2, double_edge, 0, nan_f},
      {"negative k", edge_k2, double_edge, -1, nan_f},
      {"k above n", edge_k2, double_edge, 3, nan_f},
      {"different sizes", edge_k2, complete_k3, 1, nan_f},
      {"non-square", rows_of({{1, 2, 3}, {4, 5, 6}}), rows_of({{1, 2, 3}, {4, 5, 6}}), 1, nan_f},
  };
  expect_distances(nodara::distances::spectral_k_euclidean, cases);
}

TEST(Mds, TwoPointsOneApart) {
  testing::internal::CaptureStdout();
  const MatrixXf X = nodara::mds(edge_k2, 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(X.rows(), 2);
  ASSERT_EQ(X.cols(), 1);
  // The two points are 1 apart. The centred matrix has eigenvalue 0.5 with eigenvector (1, −1)/√2,
  // so the coordinates are ±√0.5/√2 = ±0.5. The eigen solver chooses the sign, so only the
  // magnitude and the sum are checked.
  EXPECT_NEAR(std::abs(X(0, 0)), 0.5f, 1e-6f);
  EXPECT_NEAR(X(0, 0) + X(1, 0), 0.0f, 1e-6f);
  // The eigenvalues 0.5 and 0 of the centred matrix, largest first, between blank lines.
  EXPECT_EQ(printed.rfind("\n(0.5,0)\n", 0), 0u) << printed;
  EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n") << printed;
}

TEST(Mds, ShapesOfTheResult) {
  struct Case {
    std::string name;
    MatrixXf D;
    unsigned dimensions;
    Eigen::Index rows, cols;
  };
  // More dimensions than points are cut to n columns (5 becomes 3). A non-square or empty input
  // gives a 0×0 result.
  const std::vector<Case> cases = {
      {"no dimensions", edge_k2, 0, 2, 0},
      {"dimensions above n", complete_k3, 5, 3, 3},
      {"non-square", rows_of({{0, 1, 2}, {1, 0, 3}}), 1, 0, 0},
      {"empty", MatrixXf(0, 0), 2, 0, 0},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    const MatrixXf X = nodara::mds(c.D, c.dimensions);
    // The printed eigenvalues are thrown away. Capturing them only keeps them out of the test log.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(X.rows(), c.rows) << c.name;
    EXPECT_EQ(X.cols(), c.cols) << c.name;
  }
}

TEST(Mds, ReproducesDistancesOfEmbeddedPoints) {
  // A fixed seed makes the random point sets repeatable.
  std::mt19937 engine(11);
  std::uniform_real_distribution<float> coordinate(-5, 5);
  MatrixXf line(5, 1);
  line << 0, 1, 3, 6, -2.5f;
  MatrixXf plane(30, 2);
  for (Eigen::Index k = 0; k < plane.size(); ++k)
    plane.data()[k] = coordinate(engine);
  MatrixXf space(12, 3);
  for (Eigen::Index k = 0; k < space.size(); ++k)
    space.data()[k] = coordinate(engine);
  for (const MatrixXf &points : {line, plane, space}) {
    const MatrixXf D = row_distances(points);
    testing::internal::CaptureStdout();
    const MatrixXf X = nodara::mds(D, static_cast<unsigned>(points.cols()));
    testing::internal::GetCapturedStdout();
    // The distances between points in d dimensions are exactly Euclidean, so a d-dimensional MDS
    // recovers the points up to rotation, reflection and translation, none of which change row
    // distances. The 2e-3 tolerance covers float rounding for coordinates up to 5 in magnitude.
    EXPECT_TRUE(near(row_distances(X), D, 2e-3f)) << points.cols() << " dimensions";
  }
}

TEST(Mds, NaNDistancesGiveNaN) {
  testing::internal::CaptureStdout();
  const MatrixXf X = nodara::mds(rows_of({{0, nan_f}, {nan_f, 0}}), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(X.size(), 2);
  // The result keeps its n by dimensions shape, but every coordinate is NaN.
  EXPECT_TRUE(X.array().isNaN().all());
}

TEST(WattsStrogatz, LatticeWithoutRewiring) {
  struct Case {
    std::string name;
    unsigned n, k;
    float p;
    MatrixXf want;
  };
  const MatrixXf ring4 = rows_of({{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}});
  const MatrixXf complete5 = MatrixXf::Ones(5, 5) - MatrixXf::Identity(5, 5);
  // Each node joins k/2 neighbours on each side. k is rounded down to even and capped at the
  // largest even number ≤ n−1: n = 4, k = 9 gives 2, and n = 5, k = 10 gives 4, which is complete.
  // k = 1 rounds to 0, so there are no edges. A complete graph, or a NaN p, leaves the lattice as
  // it is.
  const std::vector<Case> cases = {
      {"ring", 4, 2, 0, ring4},
      {"odd k rounds down", 4, 3, 0, ring4},
      {"k above n - 1 becomes the largest even that fits", 4, 9, 0, ring4},
      {"k = 4 on five nodes is complete", 5, 4, 0, complete5},
      {"complete graph has nothing to rewire to", 5, 4, 1, complete5},
      {"k above n - 1 on five nodes", 5, 10, 0.5f, complete5},
      {"k = 0", 6, 0, 1, MatrixXf::Zero(6, 6)},
      {"k = 1", 6, 1, 1, MatrixXf::Zero(6, 6)},
      {"single node", 1, 4, 1, MatrixXf::Zero(1, 1)},
      {"no nodes", 0, 4, 1, MatrixXf(0, 0)},
      {"NaN p never rewires", 4, 2, nan_f, ring4},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(near(nodara::watts_strogatz(c.n, c.k, c.p, 1234u), c.want, 0)) << c.name;
}

TEST(WattsStrogatz, RewiringKeepsAnUndirectedSimpleGraph) {
  struct Case {
    unsigned n, k;
    float p;
  };
  const std::vector<Case> cases = {{4, 2, 1}, {10, 4, 0.3f}, {30, 6, 1}, {51, 10, 0.5f}, {8, 7, 0.9f}};
  for (const Case &c : cases)
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
      const Edges e = edges_of(nodara::watts_strogatz(c.n, c.k, c.p, seed));
      // Unsigned division rounds down. For n = 8, k = 7 both terms are 3, so 8·3 = 24 edges are
      // expected. For n = 51, k = 10 it is min(5, 25) = 5, so 255 edges. Rewiring moves edges
      // without adding or removing any.
      const auto h = static_cast<Eigen::Index>(std::min(c.k / 2, (c.n - 1) / 2));
      EXPECT_TRUE(e.symmetric && e.zero_diagonal && e.binary) << c.n << " " << c.k << " seed " << seed;
      EXPECT_EQ(e.count, static_cast<Eigen::Index>(c.n) * h) << c.n << " " << c.k << " seed " << seed;
    }
}

TEST(WattsStrogatz, RewiringLowersClustering) {
  // A ring lattice with k = 6 has clustering 0.6; random rewiring drives it toward k / n.
  double lattice = mean_clustering(nodara::watts_strogatz(100, 6, 0, 1u));
  // The lattice is built without randomness, and its clustering is 3(k−2)/(4(k−1)) = 12/20, so the
  // result is exact to double precision.
  EXPECT_NEAR(lattice, 0.6, 1e-12);
  double previous = lattice;
  for (float p : {0.1f, 0.5f, 1.0f}) {
    double mean = 0;
    for (std::uint32_t seed = 0; seed < 20; ++seed)
      mean += mean_clustering(nodara::watts_strogatz(100, 6, p, seed)) / 20;
    // The averages must fall strictly with each larger p, starting from the lattice's 0.6.
    EXPECT_LT(mean, previous) << "p = " << p;
    previous = mean;
  }
  EXPECT_LT(previous, 0.15);
}

TEST(WattsStrogatz, SeedRepeatsAGraph) {
  const MatrixXf a = nodara::watts_strogatz(40, 4, 0.5f, 99u);
  EXPECT_TRUE(near(nodara::watts_strogatz(40, 4, 0.5f, 99u), a, 0));
  // A different seed must give a different graph: near with tolerance 0 reports any changed entry.
  EXPECT_FALSE(near(nodara::watts_strogatz(40, 4, 0.5f, 100u), a, 0));
}

TEST(WattsStrogatz, UnseededDrawsDifferentGraphs) {
  const MatrixXf a = nodara::watts_strogatz(60, 6, 0.5f);
  const MatrixXf b = nodara::watts_strogatz(60, 6, 0.5f);
  const Edges e = edges_of(a);
  EXPECT_TRUE(e.symmetric && e.zero_diagonal && e.binary);
  // 60 nodes with 3 neighbours on each side give 60·3 = 180 edges, whatever the rewiring.
  EXPECT_EQ(e.count, 180);
  // Two unseeded calls must draw different graphs.
  EXPECT_FALSE(near(a, b, 0));
}
