/*
 * Checks the graph measures against hand-worked values. The cases cover degree as a count of
 * nonzero coefficients per row, strength and degree_weighted_undirected as column and row sums,
 * clustering coefficients and eigenvector centrality on small known graphs, and placeholder
 * measures that return nothing. Most tests loop over a table of named cases, so a failure reports
 * the case name. Calls that print eigenvalues run inside a CapturedStdout, which keeps their text
 * out of the test log and lets one test read it back.
 */
#include "nodara/measures.h"

#include "measure_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using Eigen::ArrayXf;
using Eigen::MatrixXf;
using measure_testing::CapturedStdout;
using measure_testing::Inf;
using measure_testing::NaN;
using measure_testing::same_values;

namespace {
// Column sums are 4 and 6, row sums 3 and 7.
const MatrixXf small_square{{1, 2}, {3, 4}};
// Its diagonal is ones too, so the tests that use it rely on the measures ignoring the diagonal.
const MatrixXf complete_k3 = MatrixXf::Ones(3, 3);
} // namespace

TEST(Degree, CountsEveryNonZeroCoefficient) {
  // Row {1, 0, -2} counts 2, and row {0, NaN, 0} counts 1, because NaN is not zero. A matrix with
  // rows but no columns gives a zero per row.
  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf>> cases = {
      {"negatives, NaN and diagonal count", MatrixXf{{1, 0, -2}, {0, NaN, 0}}, ArrayXf{{2, 1}}},
      {"one entry per row", MatrixXf::Ones(2, 3), ArrayXf::Constant(2, 3)},
      {"empty", MatrixXf(0, 0), ArrayXf()},
      {"rows without columns", MatrixXf(3, 0), ArrayXf::Zero(3)},
      {"columns without rows", MatrixXf(0, 3), ArrayXf()},
  };
  for (const auto &[name, W, expected] : cases)
    EXPECT_TRUE(same_values(nodara::degree(W), expected)) << name;
}

// Beyond 2^24 a float sum of ones no longer grows; the count must not stop there.
TEST(Degree, CountsPastTheFloatIntegers) {
  // One more than 20,000,000, so a single zero leaves exactly 20,000,000 nonzero values. That
  // count is even and below 2^25, so a float holds it exactly and EXPECT_EQ can demand it.
  const Eigen::Index wide = 20000001;
  const std::vector<std::tuple<const char *, MatrixXf, float>> cases = {
      {"a row of 20,000,000 ones", MatrixXf::Ones(1, 20000000), 20000000.0f},
      {"one zero among 20,000,001 values of every kind",
       [&] {
         MatrixXf W = MatrixXf::Constant(1, wide, -0.5f);
         // NaN at the first column and Inf at the last are counted, as is the -0.5 everywhere
         // else.
         W(0, 0) = NaN;
         W(0, wide / 2) = 0;
         W(0, wide - 1) = Inf;
         return W;
       }(),
       20000000.0f},
  };
  for (const auto &[name, W, expected] : cases) {
    const ArrayXf d = nodara::degree(W);
    // Stops here if the size is wrong, so d(0) is never read out of range.
    ASSERT_EQ(d.size(), 1) << name;
    EXPECT_EQ(d(0), expected) << name;
  }
  // Rows far apart, every one counted over all columns.
  MatrixXf tall = MatrixXf::Ones(5000, 3);
  // Each of the three rows loses one nonzero in a different column, so its degree drops from 3 to
  // 2.
  tall(0, 2) = tall(2048, 0) = tall(4999, 1) = 0;
  ArrayXf expected = ArrayXf::Constant(5000, 3);
  expected(0) = expected(2048) = expected(4999) = 2;
  EXPECT_TRUE(same_values(nodara::degree(tall), expected));
}

// strength sums columns and degree_weighted_undirected sums rows. For the wide matrix the columns
// give 1+4=5, -2+5=3 and 3-6=-3, and the rows give 1-2+3=2 and 4+5-6=3.
TEST(Strength, ColumnAndRowSums) {
  EXPECT_TRUE(same_values(nodara::strength(small_square), ArrayXf{{4, 6}}));
  EXPECT_TRUE(same_values(nodara::degree_weighted_undirected(small_square), ArrayXf{{3, 7}}));
  const MatrixXf wide{{1, -2, 3}, {4, 5, -6}};
  EXPECT_TRUE(same_values(nodara::strength(wide), ArrayXf{{5, 3, -3}}));
  EXPECT_TRUE(same_values(nodara::degree_weighted_undirected(wide), ArrayXf{{2, 3}}));
  EXPECT_EQ(nodara::strength(MatrixXf(0, 0)).size(), 0);
  EXPECT_EQ(nodara::degree_weighted_undirected(MatrixXf(0, 0)).size(), 0);
}

TEST(Strength, SumsOverNoCoefficientsAreZero) {
  // (matrix, column sums, row sums)
  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf, ArrayXf>> cases = {
      {"rows without columns", MatrixXf(3, 0), ArrayXf(), ArrayXf::Zero(3)},
      {"columns without rows", MatrixXf(0, 3), ArrayXf::Zero(3), ArrayXf()},
  };
  for (const auto &[name, W, columns, rows] : cases) {
    EXPECT_TRUE(same_values(nodara::strength(W), columns)) << name;
    EXPECT_TRUE(same_values(nodara::degree_weighted_undirected(W), rows)) << name;
  }
}

TEST(ClusteringCoeff, KnownGraphs) {
  MatrixXf odd_diagonal = complete_k3;
  // The diagonal becomes 0, 5 and -1, and the expected coefficients stay at 1.
  odd_diagonal.diagonal() << 0, 5, -1;
  MatrixXf one_negative = complete_k3;
  // Only the (0, 1) entry turns negative while (1, 0) stays 1, yet every node is expected to give
  // NaN.
  one_negative(0, 1) = -1;
  // Node 3 has no neighbour, so it keeps 0 while the other three get NaN.
  MatrixXf with_isolated_node = MatrixXf::Zero(4, 4);
  with_isolated_node.topLeftCorner(3, 3) = one_negative;
  // Node 0 closes one triangle of strengths 0.8, 0.1, 0.5 with nodes 1 and 2, and has a third
  // neighbour 3 outside it: K = 3, the triangle counted twice.
  MatrixXf weighted = MatrixXf::Zero(4, 4);
  weighted(0, 1) = weighted(1, 0) = 0.8f;
  weighted(0, 2) = weighted(2, 0) = 0.1f;
  weighted(1, 2) = weighted(2, 1) = 0.5f;
  weighted(0, 3) = weighted(3, 0) = 0.3f;
  // cbrt(0.8 * 0.1 * 0.5) = cbrt(0.04), doubled because the triangle is counted twice. Node 0 has
  // K = 3 and divides by K(K-1) = 6. Nodes 1 and 2 have K = 2 and divide by 2. Node 3 has one
  // neighbour and gets 0.
  const float triangle = 2 * std::cbrt(0.8f * 0.1f * 0.5f);
  // A path 0-1-2 with self-loops: neighbours exist but no triangle closes.
  const MatrixXf path{{1, 1, 0}, {1, 1, 1}, {0, 1, 1}};

  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf>> cases = {
      {"complete unit graph", complete_k3, ArrayXf::Ones(3)},
      {"diagonal is ignored", odd_diagonal, ArrayXf::Ones(3)},
      {"weighted", weighted, ArrayXf{{triangle / 6, triangle / 2, triangle / 2, 0}}},
      {"no triangle", path, ArrayXf::Zero(3)},
      {"fewer than two neighbours", MatrixXf::Identity(2, 2), ArrayXf::Zero(2)},
      {"a negative strength spreads NaN", one_negative, ArrayXf::Constant(3, NaN)},
      {"but not to nodes with fewer than two neighbours", with_isolated_node, ArrayXf{{NaN, NaN, NaN, 0}}},
      {"empty", MatrixXf(0, 0), ArrayXf()},
      {"not square", MatrixXf::Ones(2, 3), ArrayXf()},
      {"no rows", MatrixXf(0, 3), ArrayXf()},
  };
  for (const auto &[name, W, expected] : cases)
    EXPECT_TRUE(same_values(nodara::clustering_coeff(W), expected)) << name;
}

TEST(EigenvectorCentrality, LeadingEigenvector) {
  const float third = 1 / std::sqrt(3.0f);
  // Star around node 0 with unit strengths: leading eigenvalue sqrt(3), vector (sqrt(3), 1, 1, 1).
  MatrixXf star = MatrixXf::Zero(4, 4);
  star.row(0).tail(3).setOnes();
  star.col(0).tail(3).setOnes();
  const float hub = std::sqrt(3.0f) / std::sqrt(6.0f), leaf = 1 / std::sqrt(6.0f);
  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf>> cases = {
      {"largest first", MatrixXf{{2, 0}, {0, 1}}, ArrayXf{{1, 0}}},
      {"largest last", MatrixXf{{1, 0}, {0, 2}}, ArrayXf{{0, 1}}},
      // -3 is the largest eigenvalue in magnitude, 1 the largest real one.
      {"largest real part, not magnitude", MatrixXf{{-3, 0}, {0, 1}}, ArrayXf{{0, 1}}},
      {"complete graph", complete_k3, ArrayXf::Constant(3, third)},
      {"star", star, ArrayXf{{hub, leaf, leaf, leaf}}},
      {"not square", MatrixXf::Ones(2, 3), ArrayXf()},
      {"empty", MatrixXf(0, 0), ArrayXf()},
  };
  // With the complete graph every node gets 1/sqrt(3), a unit vector with equal entries.
  for (const auto &[name, W, expected] : cases) {
    CapturedStdout out;
    EXPECT_TRUE(same_values(nodara::eigenvector_centrality(W), expected)) << name;
  }
}

TEST(EigenvectorCentrality, PrintsTheEigenvalues) {
  // Expected printout: a newline, each eigenvalue as (real,imaginary) on its own line
  // right-aligned to the widest, then a blank line. An empty matrix gives three newlines. A
  // non-square matrix prints nothing.
  const std::vector<std::tuple<const char *, MatrixXf, std::string>> cases = {
      {"diagonal", MatrixXf{{2, 0}, {0, 1}}, "\n(2,0)\n(1,0)\n\n"},
      {"aligned to the widest", MatrixXf{{-10, 0}, {0, 1}}, "\n(-10,0)\n  (1,0)\n\n"},
      {"empty", MatrixXf(0, 0), "\n\n\n"},
      {"not square", MatrixXf::Ones(2, 3), ""},
  };
  for (const auto &[name, W, expected] : cases) {
    CapturedStdout out;
    nodara::eigenvector_centrality(W);
    EXPECT_EQ(out.text(), expected) << name;
  }
}

TEST(EigenvectorCentrality, UndefinedInputGivesNaN) {
  // One NaN in a single off-diagonal entry is expected to turn every centrality into NaN.
  MatrixXf W = complete_k3;
  W(1, 2) = NaN;
  CapturedStdout out;
  const ArrayXf c = nodara::eigenvector_centrality(W);
  // The size is checked first so that all() is judged over the three expected entries.
  ASSERT_EQ(c.size(), 3);
  EXPECT_TRUE(c.isNaN().all()) << c.transpose();
}

TEST(Placeholders, AlwaysEmpty) {
  // Square, empty and non-square inputs all give empty results from the three placeholders.
  for (const MatrixXf &W : {complete_k3, MatrixXf(0, 0), MatrixXf(MatrixXf::Ones(2, 3))}) {
    EXPECT_EQ(nodara::triangles(W).size(), 0);
    EXPECT_EQ(nodara::closeness_centrality(W).size(), 0);
    EXPECT_EQ(nodara::within_module_degree_z_score(W).size(), 0);
  }
}
