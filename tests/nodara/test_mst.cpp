/*
 * Tests nodara::mst in two ways. minimum_spanning_tree is checked against hand-worked trees and,
 * over many seeded matrices, against boost_kruskal_tree, a reference built with Boost's Kruskal.
 * same_tree then demands equal shapes, equal links and identical weight bits. The reference
 * repeats the weighting before the search step by step: optional row distances, NaN and zero set
 * to +0, optional inversion, and nodara::treatment on the result. This keeps ties and orientation
 * comparable with the library's. Makers draw tie-rich or uniform matrices from a seed fixed per
 * shape, so every run sees the same inputs. links, weights and distance_matrix get small direct
 * checks of their own.
 */
#include "nodara/mst.h"

#include "measure_testing.h"
#include "nodara/io.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/kruskal_min_spanning_tree.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using Eigen::ArrayXf;
using Eigen::MatrixXf;
using Eigen::MatrixXi;
using measure_testing::NaN;
using measure_testing::same_values;

namespace {

// With inversion the strongest tree keeps 0.8 and 0.5. Without it the weakest keeps 0.1 and 0.5.
const MatrixXf three_nodes{{1, 0.8f, 0.1f}, {0.8f, 1, 0.5f}, {0.1f, 0.5f, 1}};

// Tree entries land at one orientation chosen by Kruskal's tie order; compare both sides at once.
MatrixXf folded(const MatrixXf &m) { return m + m.transpose(); }
// For links, a tree edge held at one orientation reads 1 at both (i, j) and (j, i) after folding.
MatrixXi folded(const MatrixXi &m) { return m + m.transpose(); }

using KruskalGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>, boost::no_property, boost::vecS>;

// The tree as Boost's Kruskal builds it over an adjacency list of every ordered pair, inserted row
// by row and weighted as the library weighs them: the reference the library's tree must match bit
// for bit, ties and orientation included.
std::pair<MatrixXf, MatrixXi> boost_kruskal_tree(const MatrixXf &W, bool use_distance, bool invert) {
  const std::uint32_t r = static_cast<std::uint32_t>(W.rows());
  const std::uint32_t c = static_cast<std::uint32_t>(W.cols());
  MatrixXf weights = MatrixXf::Zero(r, c);
  MatrixXi links = MatrixXi::Zero(r, c);
  // Zero rows give zero-filled r x c results with no tree search.
  if (r == 0)
    return {weights, links};
  // Distances need at least as many rows as columns; otherwise both results are 0x0, as OddShapes
  // expects of the library.
  if (use_distance && c > r)
    return {MatrixXf(), MatrixXi()};
  // The distance matrix is r x r, but the edge loop below reads only its first c columns.
  MatrixXf M = use_distance ? nodara::distance_matrix(W) : W;
  // NaN and both signed zeros (-0.0f == 0.0f holds) become +0. A pair without strength therefore
  // still becomes an edge, and inverting it gives +inf rather than -inf.
  M = M.unaryExpr([](float v) { return std::isnan(v) || v == 0.0f ? 0.0f : v; });
  // Mc keeps the values from before inversion, to be reported as tree weights when strengths are
  // inverted.
  const MatrixXf Mc = M;
  // Inversion makes the strongest pairs the cheapest. Zeros become +inf and join last, and a
  // denormal such as 1e-40 overflows to inf as well.
  if (invert)
    for (std::uint32_t j = 0; j < c; ++j)
      for (std::uint32_t i = 0; i < r; ++i)
        M(i, j) = 1.0f / M(i, j);
  // There are max(r, c) vertices, so in a wide matrix the extra columns are vertices with no row
  // of their own.
  KruskalGraph g(std::max(r, c));
  // Every ordered pair is added, diagonal self-loops and both (i, j) and (j, i) included. The
  // row-by-row order decides which of several equal weights Kruskal meets first.
  for (std::uint32_t i = 0; i < r; ++i)
    for (std::uint32_t j = 0; j < c; ++j)
      boost::add_edge(i, j, M(i, j), g);
  std::vector<KruskalGraph::edge_descriptor> tree;
  boost::kruskal_minimum_spanning_tree(g, std::back_inserter(tree));
  const auto edge_weight = boost::get(boost::edge_weight, g);
  for (const auto &e : tree) {
    // source and target give the row and column where the entry lands, so the orientation is part
    // of what must match.
    const auto s = boost::source(e, g), t = boost::target(e, g);
    // Inverted strengths report the original strength. Distances report what Kruskal weighed, so
    // inverted distances report 1/d, as OnRowDistances expects.
    weights(s, t) = (invert && !use_distance) ? Mc(s, t) : boost::get(edge_weight, e);
    links(s, t) = 1;
  }
  nodara::treatment(weights);
  return {weights, links};
}

// Equal shapes, equal links and the very same float bits in the weights (+0 and -0 differ).
::testing::AssertionResult same_tree(const std::pair<MatrixXf, MatrixXi> &actual,
                                     const std::pair<MatrixXf, MatrixXi> &expected) {
  const auto &[weights, links] = actual;
  const auto &[expected_weights, expected_links] = expected;
  // Shapes are compared first, so the element loop never indexes past either matrix.
  if (weights.rows() != expected_weights.rows() || weights.cols() != expected_weights.cols() ||
      links.rows() != expected_links.rows() || links.cols() != expected_links.cols())
    return ::testing::AssertionFailure() << "shapes differ";
  for (Eigen::Index j = 0; j < weights.cols(); ++j)
    for (Eigen::Index i = 0; i < weights.rows(); ++i) {
      // Bits are compared rather than values, so NaN must match NaN with the same bits (== would
      // always fail), and +0 differs from -0.
      std::uint32_t bits, expected_bits;
      std::memcpy(&bits, &weights(i, j), sizeof bits);
      std::memcpy(&expected_bits, &expected_weights(i, j), sizeof bits);
      if (links(i, j) != expected_links(i, j) || bits != expected_bits)
        return ::testing::AssertionFailure()
               << "at (" << i << ", " << j << "): link " << links(i, j) << " weight " << weights(i, j)
               << ", expected link " << expected_links(i, j) << " weight " << expected_weights(i, j);
    }
  return ::testing::AssertionSuccess();
}

// Matrices full of ties, from a fixed seed per size.
using Maker = std::function<MatrixXf(Eigen::Index rows, Eigen::Index cols, std::mt19937 &rng)>;

MatrixXf from_values(Eigen::Index rows, Eigen::Index cols, std::mt19937 &rng,
                     const std::vector<float> &values) {
  // Each coefficient is drawn uniformly from values, which must not be empty because size() - 1
  // would wrap around.
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  MatrixXf m(rows, cols);
  // Filling column by column fixes which draw lands in each entry for a given seed.
  for (Eigen::Index j = 0; j < cols; ++j)
    for (Eigen::Index i = 0; i < rows; ++i)
      m(i, j) = values[pick(rng)];
  return m;
}

// Copies the upper triangle of the leading min(rows, cols) square onto the lower one. Rows or
// columns outside that square keep their drawn values. The argument is taken by value, so the
// caller's matrix is left unchanged.
MatrixXf mirrored(MatrixXf m) {
  const Eigen::Index n = std::min(m.rows(), m.cols());
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = j + 1; i < n; ++i)
      m(i, j) = m(j, i);
  return m;
}

MatrixXf uniform(Eigen::Index rows, Eigen::Index cols, std::mt19937 &rng) {
  // Draws in [0, 1), so exact ties are rare and the tree is almost unique.
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  MatrixXf m(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j)
    for (Eigen::Index i = 0; i < rows; ++i)
      m(i, j) = u(rng);
  return m;
}

// Unoptimised and sanitised builds run Boost's Kruskal over a million edges far too slowly for the
// suite; they check the largest matrices at half the size.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr Eigen::Index large = 500;
#else
constexpr Eigen::Index large = 1000;
#endif

} // namespace

// The expected weights and links are stored folded, so a case holds no orientation.
struct TreeCase {
  const char *name;
  MatrixXf W;
  bool invert;
  MatrixXf folded_weights;
  MatrixXi folded_links;
};

TEST(MinimumSpanningTree, KeepsTheChosenConnections) {
  MatrixXf nan_pair = three_nodes;
  nan_pair(0, 1) = nan_pair(1, 0) = NaN;
  // With the (0, 1) pair set to NaN, the strongest tree falls back to 0.5 and 0.1. A single node
  // has no edge, so both results are zero.
  const std::vector<TreeCase> cases = {
      {"strongest", three_nodes, true, MatrixXf{{0, 0.8f, 0}, {0.8f, 0, 0.5f}, {0, 0.5f, 0}},
       MatrixXi{{0, 1, 0}, {1, 0, 1}, {0, 1, 0}}},
      {"weakest", three_nodes, false, MatrixXf{{0, 0, 0.1f}, {0, 0, 0.5f}, {0.1f, 0.5f, 0}},
       MatrixXi{{0, 0, 1}, {0, 0, 1}, {1, 1, 0}}},
      {"NaN is no connection", nan_pair, true, MatrixXf{{0, 0, 0.1f}, {0, 0, 0.5f}, {0.1f, 0.5f, 0}},
       MatrixXi{{0, 0, 1}, {0, 0, 1}, {1, 1, 0}}},
      {"single node", MatrixXf::Ones(1, 1), true, MatrixXf::Zero(1, 1), MatrixXi::Zero(1, 1)},
  };
  for (const auto &c : cases) {
    const auto [weights, links] = nodara::mst::minimum_spanning_tree(c.W, false, c.invert);
    EXPECT_TRUE(same_values(folded(weights), c.folded_weights)) << c.name;
    EXPECT_EQ(folded(links), c.folded_links) << c.name;
  }
}

TEST(MinimumSpanningTree, EntriesSitAtTheRowAndColumnOfTheStrength) {
  // Strengths above the diagonal only: each tree entry must land where its strength is.
  MatrixXf upper = MatrixXf::Zero(3, 3);
  upper(0, 1) = 0.9f;
  upper(1, 2) = 0.7f;
  upper(0, 2) = 0.2f;
  const auto [weights, links] = nodara::mst::minimum_spanning_tree(upper, false, true);
  MatrixXf expected = MatrixXf::Zero(3, 3);
  expected(0, 1) = 0.9f;
  expected(1, 2) = 0.7f;
  EXPECT_TRUE(same_values(weights, expected));
  // A link is expected at exactly each nonzero weight.
  EXPECT_EQ(links, (expected.array() != 0).cast<int>().matrix());

  // More columns than rows: the columns are vertices of their own.
  const MatrixXf wide{{1, 0.9f, 0.2f}, {0.3f, 1, 0.8f}};
  const auto [wide_weights, wide_links] = nodara::mst::minimum_spanning_tree(wide, false, true);
  EXPECT_TRUE(same_values(wide_weights, MatrixXf{{0, 0.9f, 0}, {0, 0, 0.8f}}));
  EXPECT_EQ(wide_links, (MatrixXi{{0, 1, 0}, {0, 0, 1}}));
}

TEST(MinimumSpanningTree, SpansEvenWithoutConnections) {
  for (bool invert : {true, false}) {
    // The identity has no off-diagonal strength, so all four nodes join through zero-strength
    // pairs. That gives three links for four nodes, none on the diagonal, with every weight zero.
    const auto [weights, links] = nodara::mst::minimum_spanning_tree(MatrixXf::Identity(4, 4), false, invert);
    EXPECT_EQ(links.sum(), 3) << invert;
    EXPECT_EQ(folded(links).diagonal().sum(), 0) << invert;
    EXPECT_TRUE(same_values(weights, MatrixXf::Zero(4, 4))) << invert;
  }
}

TEST(MinimumSpanningTree, OnRowDistances) {
  // Row distances: 5 between rows 0 and 1, 1 between 0 and 2, sqrt(18) between 1 and 2; the
  // edge list reads the first two columns of the distance matrix only.
  const MatrixXf rows{{0, 0}, {3, 4}, {0, 1}};
  // Without inversion the shortest distances win: 1 at (2, 0), then sqrt(18) ≈ 4.24 at (2, 1)
  // beats 5.
  const auto [near_weights, near_links] = nodara::mst::minimum_spanning_tree(rows, true, false);
  EXPECT_TRUE(same_values(near_weights, MatrixXf{{0, 0}, {0, 0}, {1, std::sqrt(18.0f)}}));
  EXPECT_EQ(near_links, (MatrixXi{{0, 0}, {0, 0}, {1, 1}}));

  // Inverted distances are 0.2, 1 and 1/sqrt(18) ≈ 0.236. The tree takes 0.2 and 0.236. Which side
  // of the diagonal holds 0.2 depends on the tie order, so the test adds both sides.
  const auto [far_weights, far_links] = nodara::mst::minimum_spanning_tree(rows, true, true);
  EXPECT_NEAR(far_weights(2, 1), 1 / std::sqrt(18.0f), 1e-6f);
  EXPECT_NEAR(far_weights(0, 1) + far_weights(1, 0), 0.2f, 1e-6f);
  EXPECT_EQ(far_links.sum(), 2);
}

TEST(MinimumSpanningTree, OddShapes) {
  // An input without rows or without columns keeps its shape. A wide input under distances gives
  // 0x0.
  const std::vector<std::tuple<const char *, MatrixXf, bool, Eigen::Index, Eigen::Index>> cases = {
      {"empty", MatrixXf(0, 0), false, 0, 0},
      {"no rows", MatrixXf(0, 3), false, 0, 3},
      {"no rows, distances", MatrixXf(0, 3), true, 0, 3},
      {"no columns", MatrixXf(3, 0), false, 3, 0},
      {"no columns, distances", MatrixXf(3, 0), true, 3, 0},
      {"distances need rows >= columns", MatrixXf::Ones(2, 3), true, 0, 0},
  };
  for (const auto &[name, W, use_distance, rows, cols] : cases) {
    const auto [weights, links] = nodara::mst::minimum_spanning_tree(W, use_distance, true);
    EXPECT_EQ(weights.rows(), rows) << name;
    EXPECT_EQ(weights.cols(), cols) << name;
    EXPECT_EQ(links.rows(), rows) << name;
    EXPECT_EQ(links.cols(), cols) << name;
  }
}

// A maker together with the shapes it is tried at.
struct OracleCase {
  const char *name;
  Maker make;
  std::vector<std::pair<Eigen::Index, Eigen::Index>> shapes;
};

TEST(MinimumSpanningTree, SameTreeAsBoostKruskal) {
  // 1e-40 is a denormal whose inverse exceeds the float maximum, so inverting it gives inf.
  const float nan = NaN, inf = measure_testing::Inf, tiny = 1e-40f;
  // The square shapes run from 0x0 up to 150x150.
  const std::vector<std::pair<Eigen::Index, Eigen::Index>> squares = {{0, 0}, {1, 1},   {2, 2},   {3, 3},
                                                                      {5, 5}, {17, 17}, {64, 64}, {150, 150}};
  // The odd shapes are wide and tall, with empty sides included.
  const std::vector<std::pair<Eigen::Index, Eigen::Index>> odd = {{0, 4}, {4, 0},  {1, 5},  {5, 1},  {2, 7},
                                                                  {7, 2}, {9, 40}, {40, 9}, {31, 64}};
  const std::vector<OracleCase> cases = {
      {"zeros and ones",
       [](auto r, auto c, auto &g) {
         return from_values(r, c, g, {0, 1});
       },
       squares},
      {"symmetric zeros and ones",
       [](auto r, auto c, auto &g) {
         return mirrored(from_values(r, c, g, {0, 1}));
       },
       squares},
      {"constant", [](auto r, auto c, auto &) { return MatrixXf(MatrixXf::Constant(r, c, 0.5f)); }, squares},
      {"all zero", [](auto r, auto c, auto &) { return MatrixXf(MatrixXf::Zero(r, c)); }, squares},
      {"identity", [](auto r, auto c, auto &) { return MatrixXf(MatrixXf::Identity(r, c)); }, squares},
      {"NaN, -0 and zeros",
       [=](auto r, auto c, auto &g) {
         return mirrored(from_values(r, c, g, {nan, -0.0f, 0, 0.25f, 0.5f, 1}));
       },
       squares},
      {"infinities, negatives and values whose inverse overflows",
       [=](auto r, auto c, auto &g) {
         return from_values(r, c, g, {inf, -inf, -1, -0.0f, tiny, -tiny, 2, 0});
       },
       squares},
      {"few levels, symmetric",
       [](auto r, auto c, auto &g) {
         return mirrored(from_values(r, c, g, {0.1f, 0.2f, 0.3f, 0.4f}));
       },
       squares},
      {"uniform, symmetric", [](auto r, auto c, auto &g) { return mirrored(uniform(r, c, g)); }, squares},
      {"uniform", uniform, odd},
      {"wide and tall zeros and ones",
       [](auto r, auto c, auto &g) {
         return from_values(r, c, g, {0, 1});
       },
       odd},
      {"wide and tall constant", [](auto r, auto c, auto &) { return MatrixXf(MatrixXf::Constant(r, c, 3)); },
       odd},
      {"large, symmetric levels",
       [](auto r, auto c, auto &g) {
         return mirrored(from_values(r, c, g, {0, 0.5f, 1}));
       },
       {{large, large}}},
      {"large, symmetric uniform",
       [](auto r, auto c, auto &g) { return mirrored(uniform(r, c, g)); },
       {{large, large}}},
      // A node without connections joins the tree last, through a pair of zero strength.
      {"large, one node without connections",
       [](auto r, auto c, auto &g) {
         // For square sizes r / 2 and c / 2 name the same node, so zeroing its row and column
         // leaves it without any strength.
         MatrixXf m = mirrored(uniform(r, c, g));
         m.row(r / 2).setZero();
         m.col(c / 2).setZero();
         return m;
       },
       {{large, large}}},
  };
  for (const auto &test : cases)
    for (const auto &[rows, cols] : test.shapes) {
      // The seed depends only on the shape, so each maker draws the same matrix for a given shape
      // on every run.
      std::mt19937 rng(static_cast<unsigned>(rows * 1000 + cols));
      const MatrixXf W = test.make(rows, cols, rng);
      for (bool use_distance : {false, true})
        for (bool invert : {false, true}) {
          // Distances of the large matrices take the oracle no new path; the small ones cover them.
          if (use_distance && rows == large)
            continue;
          // Each matrix is tried under all four combinations of use_distance and invert.
          EXPECT_TRUE(same_tree(nodara::mst::minimum_spanning_tree(W, use_distance, invert),
                                boost_kruskal_tree(W, use_distance, invert)))
              << test.name << ", " << rows << " x " << cols << ", use_distance " << use_distance
              << ", invert " << invert;
        }
    }
}

TEST(TreeEntries, LinksAndWeightsInRowOrder) {
  // Links list each nonzero entry as (row, column), going row by row; weights gives their values
  // in the same order, NaN included.
  const MatrixXf T{{0, 2}, {NaN, 0}};
  EXPECT_EQ(nodara::mst::links(T), (MatrixXi{{0, 1}, {1, 0}}));
  EXPECT_TRUE(same_values(nodara::mst::weights(T), ArrayXf{{2, NaN}}));
  const MatrixXf wide{{0, 0, -1}, {4, 0, 5}};
  EXPECT_EQ(nodara::mst::links(wide), (MatrixXi{{0, 2}, {1, 0}, {1, 2}}));
  EXPECT_TRUE(same_values(nodara::mst::weights(wide), ArrayXf{{-1, 4, 5}}));
  // Neither an all-zero nor an empty matrix has any link, yet links keeps two columns.
  for (const MatrixXf &none : {MatrixXf(MatrixXf::Zero(2, 2)), MatrixXf(0, 0)}) {
    EXPECT_EQ(nodara::mst::links(none).rows(), 0);
    EXPECT_EQ(nodara::mst::links(none).cols(), 2);
    EXPECT_EQ(nodara::mst::weights(none).size(), 0);
  }
}

TEST(DistanceMatrix, EuclideanDistancesBetweenRows) {
  // Rows (0, 0) and (3, 4) lie 5 apart.
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf{{0, 0}, {3, 4}}), MatrixXf{{0, 5}, {5, 0}}));
  const MatrixXf three{{1, 2, 3}, {1, 2, 3}, {4, 6, 3}};
  // The identical rows 0 and 1 lie at distance 0, and each lies 5 from row 2. The tolerance is
  // 1e-3.
  EXPECT_TRUE(same_values(nodara::distance_matrix(three), MatrixXf{{0, 0, 5}, {0, 0, 5}, {5, 5, 0}}, 1e-3f));
  // Rows without coordinates all sit at one point.
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf(3, 0)), MatrixXf::Zero(3, 3)));
  // Without rows there are no distances.
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf(0, 3)), MatrixXf(0, 0)));
}

TEST(DistanceMatrix, CancellationGivesNoNaN) {
  // Large, nearly equal rows: G(i,i) + G(j,j) - 2 G(i,j) cancels to tiny values of either sign.
  MatrixXf X(6, 5);
  // Every row is about 1000, and even and odd rows differ by 1e-4, well below float resolution at
  // that size.
  for (Eigen::Index i = 0; i < X.rows(); ++i)
    for (Eigen::Index j = 0; j < X.cols(); ++j)
      X(i, j) = 1000.1f + 0.37f * j + 1e-4f * (i % 2);
  const MatrixXf D = nodara::distance_matrix(X);
  // Cancellation must not produce a negative under a square root: no NaN, no negative distance,
  // and no distance above 1.
  EXPECT_FALSE(D.hasNaN()) << D;
  EXPECT_TRUE((D.array() >= 0).all());
  EXPECT_LT(D.maxCoeff(), 1.0f);
}
