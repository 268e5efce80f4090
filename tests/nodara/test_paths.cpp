/*
 * Checks nodara's path measures against small hand-worked graphs: shortest_paths as lengths or,
 * when inverted, efficiencies, then global, nodal global and local efficiency, make_symmetric,
 * cuberoot and adjacency_binary_matrix. Each case pairs an input with its exact expected result,
 * compared by same_values so that NaN and Inf entries can match. Most calls run inside a
 * CapturedStdout, either to keep their printing out of the test log or to check that printing. The
 * expected values show the rules kept: shortest_paths reads only the upper triangle, fills the
 * result's upper triangle with a unit diagonal and zeros below, gives Inf length or 0 efficiency
 * where there is no path, and gives an empty result for non-square or negative input.
 */
#include "nodara/paths.h"

#include "measure_testing.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using Eigen::ArrayXf;
using Eigen::MatrixXf;
using Eigen::MatrixXi;
using measure_testing::CapturedStdout;
using measure_testing::Inf;
using measure_testing::NaN;
using measure_testing::same_values;

namespace {

// Strength 0.5 between two nodes: length 1 / 0.5 = 2, efficiency 0.5.
const MatrixXf pair_half{{1, 0.5f}, {0.5f, 1}};
// Lengths 1, 1 and 4: the direct 0-2 edge loses to the detour through node 1.
const MatrixXf triangle_detour{{1, 1, 0.25f}, {1, 1, 1}, {0.25f, 1, 1}};

// Ones everywhere, the diagonal included, so every pair is joined with strength 1.
MatrixXf complete_unit(int n) { return MatrixXf::Ones(n, n); }

// Two triangles sharing node 0: {0, 1, 2} and {0, 3, 4}.
MatrixXf bowtie() {
  MatrixXf W = MatrixXf::Zero(5, 5);
  // Each edge is set in both directions, leaving a symmetric matrix with a zero diagonal.
  for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {0, 4}, {3, 4}})
    W(a, b) = W(b, a) = 1;
  return W;
}

// Eigen's own stream text for a matrix, written with a fresh stream's default settings; it is the
// reference for what shortest_paths prints.
std::string eigen_text(const MatrixXf &m) {
  std::ostringstream s;
  s << m;
  return s.str();
}

} // namespace

struct PathCase {
  const char *name;
  MatrixXf W;
  bool invert;
  MatrixXf expected;
};

TEST(ShortestPaths, LengthsAndEfficiencies) {
  // The -3 below the diagonal is ignored, so it causes no failure; a zero diagonal still gives 1;
  // with 0-1 NaN the path runs through node 2, 1 + 1 = 2.
  const std::vector<PathCase> cases = {
      {"pair lengths", pair_half, false, MatrixXf{{1, 2}, {0, 1}}},
      {"pair efficiencies", pair_half, true, MatrixXf{{1, 0.5f}, {0, 1}}},
      {"detour lengths", triangle_detour, false, MatrixXf{{1, 1, 2}, {0, 1, 1}, {0, 0, 1}}},
      {"detour efficiencies", triangle_detour, true, MatrixXf{{1, 1, 0.5f}, {0, 1, 1}, {0, 0, 1}}},
      {"zero strength has no path", MatrixXf{{1, 0}, {0, 1}}, false, MatrixXf{{1, Inf}, {0, 1}}},
      {"no path has efficiency 0", MatrixXf{{1, 0}, {0, 1}}, true, MatrixXf{{1, 0}, {0, 1}}},
      {"NaN strength is no connection", MatrixXf{{1, NaN}, {NaN, 1}}, true, MatrixXf{{1, 0}, {0, 1}}},
      {"NaN strength does not spread", MatrixXf{{1, NaN, 1}, {NaN, 1, 1}, {1, 1, 1}}, false,
       MatrixXf{{1, 2, 1}, {0, 1, 1}, {0, 0, 1}}},
      {"lower triangle is not read", MatrixXf{{1, 0.5f}, {-3, 1}}, false, MatrixXf{{1, 2}, {0, 1}}},
      {"zero diagonal", MatrixXf{{0, 0.5f}, {0.5f, 0}}, false, MatrixXf{{1, 2}, {0, 1}}},
      {"empty", MatrixXf(0, 0), true, MatrixXf(0, 0)},
  };
  // A fresh capture per case keeps each call's printed matrix out of the log.
  for (const auto &c : cases) {
    CapturedStdout out;
    EXPECT_TRUE(same_values(nodara::shortest_paths(c.W, c.invert), c.expected)) << c.name;
  }
}

TEST(ShortestPaths, FailuresGiveEmptyAndPrintNothing) {
  const std::vector<std::pair<const char *, MatrixXf>> cases = {
      {"not square", MatrixXf::Ones(2, 3)},
      {"negative above the diagonal", MatrixXf{{1, -0.5f}, {0.5f, 1}}},
      {"negative on the diagonal", MatrixXf{{-1, 0.5f}, {0.5f, 1}}},
  };
  for (const auto &[name, W] : cases) {
    CapturedStdout out;
    EXPECT_EQ(nodara::shortest_paths(W, true).size(), 0) << name;
    // A failure prints nothing at all, not even the lone newline that an empty successful result
    // prints at the end of the next test.
    EXPECT_EQ(out.text(), "") << name;
  }
}

TEST(ShortestPaths, PrintsResultAsTheMatrixLibraryDoes) {
  // Strengths chosen so that the lengths need every number form: fractions, exponents, Inf.
  const MatrixXf W{{1, 3, 1e7f, 0, 0},
                   {3, 1, 1e-9f, 0.5f, 0},
                   {1e7f, 1e-9f, 1, 2, 0},
                   {0, 0.5f, 2, 1, 0},
                   {0, 0, 0, 0, 1}};
  // Declared outside the block so the result can still be checked once the capture's block has
  // closed.
  MatrixXf R;
  std::string printed;
  {
    CapturedStdout out;
    R = nodara::shortest_paths(W, false);
    printed = out.text();
  }
  ASSERT_EQ(R.rows(), 5);
  // The printed text is Eigen's text for the returned matrix followed by exactly one newline.
  EXPECT_EQ(printed, eigen_text(R) + "\n");

  // Stream settings the process chose apply to the printed text as well.
  std::string with_settings, expected;
  {
    CapturedStdout out;
    // Set on std::cout inside the capture; the expected text shows the function prints through
    // std::cout's formatting state.
    std::cout << std::fixed << std::setprecision(2);
    nodara::shortest_paths(pair_half, false);
    with_settings = out.text();
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << MatrixXf{{1, 2}, {0, 1}};
    expected = s.str() + "\n";
    // Puts back the default float format and precision 6 so later output is printed as usual.
    std::cout.unsetf(std::ios_base::floatfield);
    std::cout.precision(6);
  }
  EXPECT_EQ(with_settings, expected);

  CapturedStdout out;
  nodara::shortest_paths(MatrixXf(0, 0), true);
  // An empty result still prints its newline.
  EXPECT_EQ(out.text(), "\n");
}

TEST(GlobalEfficiency, MeanOffDiagonal) {
  const std::vector<std::tuple<const char *, MatrixXf, float>> cases = {
      {"pair", pair_half, 0.5f},
      {"three nodes", MatrixXf{{1, 0.2f, 0.4f}, {0.2f, 1, 0.6f}, {0.4f, 0.6f, 1}}, 0.4f},
      {"empty", MatrixXf(0, 0), NaN},
      {"single unit node", MatrixXf::Ones(1, 1), NaN},
      {"single node", MatrixXf::Constant(1, 1, 2), Inf},
      // No coefficients: (0 - n) / (n^2 - n) with n the row count.
      {"rows without columns", MatrixXf(3, 0), -0.5f},
      {"columns without rows", MatrixXf(0, 3), NaN},
  };
  // Worked by the existing formula: the pair gives (3 - 2) / 2 = 0.5, a single node of value 2
  // gives (2 - 1) / 0 = Inf, and a single unit node gives 0 / 0 = NaN.
  for (const auto &[name, E, expected] : cases)
    EXPECT_TRUE(same_values(MatrixXf::Constant(1, 1, nodara::global_efficiency(E)),
                            MatrixXf::Constant(1, 1, expected)))
        << name;
}

TEST(NodalGlobalEfficiency, MeanEfficiencyToTheOthers) {
  // The detour case: node 0 has efficiency 1 to node 1 and 0.5 to node 2, a mean of 0.75; node 1
  // has 1 to both.
  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf>> cases = {
      {"pair", pair_half, ArrayXf::Constant(2, 0.5f)},
      {"detour", triangle_detour, ArrayXf{{0.75f, 1, 0.75f}}},
      {"unconnected pair", MatrixXf::Identity(2, 2), ArrayXf::Zero(2)},
      {"single node", MatrixXf::Ones(1, 1), ArrayXf::Constant(1, NaN)},
      {"negative strength", MatrixXf{{1, -0.5f}, {-0.5f, 1}}, ArrayXf()},
      {"not square", MatrixXf::Ones(3, 2), ArrayXf()},
  };
  for (const auto &[name, W, expected] : cases) {
    CapturedStdout out;
    EXPECT_TRUE(same_values(nodara::nodal_global_efficiency(W), expected)) << name;
  }
}

TEST(LocalEfficiency, KnownGraphs) {
  // Node 3 loses every connection, leaving a complete graph on nodes 0 to 2.
  MatrixXf with_isolated = complete_unit(4);
  with_isolated.row(3).setZero();
  with_isolated.col(3).setZero();
  MatrixXf complete_odd_diagonal = complete_unit(4);
  // Values of -1, 7 and NaN on the diagonal must not change the result.
  complete_odd_diagonal.diagonal() << 0, -1, 7, NaN;
  // Node 0's neighbours 1 and 2 are joined by a negative strength: their path matrix fails.
  const MatrixXf negative_in_neighbourhood{{1, 1, 1}, {1, 1, -0.5f}, {1, -0.5f, 1}};
  // A strength 0.5 triangle: every weight term is 2 * 0.5^(1/3), every path efficiency 0.5.
  const float half = 0.5f;
  // The same strength on all three edges, so every node sees the same neighbourhood.
  const MatrixXf weighted_k3{{1, half, half}, {half, 1, half}, {half, half, 1}};

  const std::vector<std::tuple<const char *, MatrixXf, ArrayXf>> cases = {
      {"complete unit graph", complete_unit(5), ArrayXf::Ones(5)},
      {"diagonal is ignored", complete_odd_diagonal, ArrayXf::Ones(4)},
      // The centre's four neighbours form two separate pairs: 4 of 12 ordered pairs connected.
      {"bowtie", bowtie(), ArrayXf{{1.0f / 3, 1, 1, 1, 1}}},
      {"isolated node", with_isolated, ArrayXf{{1, 1, 1, 0}}},
      {"single neighbour", MatrixXf{{1, 0.7f}, {0.7f, 1}}, ArrayXf::Zero(2)},
      {"weighted triangle", weighted_k3, ArrayXf::Constant(3, 0.5f)},
      {"negative in neighbourhood", negative_in_neighbourhood, ArrayXf{{NaN, 0, 0}}},
      {"negative strength back", MatrixXf{{1, 1, 1}, {-1, 1, 1}, {1, 1, 1}}, ArrayXf{{NaN, NaN, 1}}},
      {"empty", MatrixXf(0, 0), ArrayXf()},
      {"not square", MatrixXf::Ones(2, 3), ArrayXf()},
  };
  // Negative strengths give NaN for the affected nodes rather than an empty result, as the
  // expected arrays show.
  for (const auto &[name, W, expected] : cases) {
    CapturedStdout out;
    EXPECT_TRUE(same_values(nodara::local_efficiency(W), expected)) << name;
  }
}

TEST(LocalEfficiency, OneWayStrengthsMakeNeighbours) {
  // Every connection exists in one direction only: each counts once in the weights and degrees.
  MatrixXf W = MatrixXf::Zero(3, 3);
  W(0, 1) = 1;
  W(0, 2) = 1;
  W(1, 2) = 1;
  // Node 0: sw = 1 for both, sa = 1 for both; numerator 1/2 * 2 * (1 * 1 * 2) = 2, denominator 2.
  // Node 1: neighbours 0 (in) and 2 (out), joined 0 -> 2: the same 1.
  CapturedStdout out;
  // All three nodes come out as 1 by the arithmetic above.
  EXPECT_TRUE(same_values(nodara::local_efficiency(W), ArrayXf::Ones(3)));
}

TEST(LocalEfficiency, PrintsOnePathMatrixAndTwoLinesPerNode) {
  // Node 2 is cut off, leaving only the pair 0-1.
  MatrixXf W = complete_unit(3);
  W.row(2).setZero();
  W.col(2).setZero();
  CapturedStdout out;
  nodara::local_efficiency(W);
  // Nodes 0 and 1 see one neighbour (a 1 x 1 path matrix "1"), node 2 none (only the newline).
  EXPECT_EQ(out.text(), "1\nNumerator \t0\nDenumerator \t0\n"
                        "1\nNumerator \t0\nDenumerator \t0\n"
                        "\nNumerator \t0\nDenumerator \t0\n");
}

// The upper triangle is copied below it; the flag sets the diagonal to 1 when true and to 0 when
// false, whatever it held.
TEST(MakeSymmetric, MirrorsTheUpperTriangle) {
  const MatrixXf M{{5, 2}, {7, 5}};
  // The 7 below the diagonal is replaced by the mirrored 2, and the diagonal 5s become 0.
  EXPECT_TRUE(same_values(nodara::make_symmetric(M, false), MatrixXf{{0, 2}, {2, 0}}));
  EXPECT_TRUE(same_values(nodara::make_symmetric(M, true), MatrixXf{{1, 2}, {2, 1}}));
  const MatrixXf M3{{1, 2, 3}, {9, 1, 4}, {9, 9, 1}};
  EXPECT_TRUE(same_values(nodara::make_symmetric(M3, false), MatrixXf{{0, 2, 3}, {2, 0, 4}, {3, 4, 0}}));
  // Non-square input gives an empty result.
  EXPECT_EQ(nodara::make_symmetric(MatrixXf::Ones(2, 3), true).size(), 0);
  EXPECT_EQ(nodara::make_symmetric(MatrixXf(0, 0), true).size(), 0);
}

TEST(CubeRoot, SinglePrecisionPower) {
  EXPECT_NEAR(nodara::cuberoot(8), 2.0f, 1e-6f);
  EXPECT_NEAR(nodara::cuberoot(0.125f), 0.5f, 1e-6f);
  // A negative argument gives NaN, not the real cube root -2.
  EXPECT_TRUE(std::isnan(nodara::cuberoot(-8)));
  EXPECT_EQ(nodara::cuberoot(0), 0.0f);
  // EXPECT_EQ treats -0 and +0 as equal, so this checks only the value, not the sign of the
  // result.
  EXPECT_EQ(nodara::cuberoot(-0.0f), 0.0f);
}

TEST(AdjacencyBinaryMatrix, PositiveStrengthsAndUnitDiagonal) {
  // A positive strength gives 1 and zero, negative or NaN strengths give 0, yet every diagonal
  // entry is 1, NaN included.
  const MatrixXf W{{0, -1}, {3, NaN}};
  EXPECT_EQ(nodara::adjacency_binary_matrix(W, false), (MatrixXi{{1, 0}, {1, 1}}));
  // With the symmetric flag only the upper triangle is read and mirrored, so the 3 at (1, 0) is
  // dropped.
  EXPECT_EQ(nodara::adjacency_binary_matrix(W, true), (MatrixXi{{1, 0}, {0, 1}}));
  const MatrixXf W3{{-1, 0.5f, 0}, {0, 0, 2}, {1, 0, 0}};
  EXPECT_EQ(nodara::adjacency_binary_matrix(W3, true), (MatrixXi{{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}));
  // Non-square input gives an empty result, with the flag on or off.
  EXPECT_EQ(nodara::adjacency_binary_matrix(MatrixXf::Ones(2, 3), false).size(), 0);
  EXPECT_EQ(nodara::adjacency_binary_matrix(MatrixXf::Ones(3, 2), true).size(), 0);
}
