#include "nodara/mst.h"

#include "measure_testing.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using Eigen::ArrayXf;
using Eigen::MatrixXf;
using Eigen::MatrixXi;
using measure_testing::NaN;
using measure_testing::same_values;

namespace {

const MatrixXf three_nodes{{1, 0.8f, 0.1f}, {0.8f, 1, 0.5f}, {0.1f, 0.5f, 1}};

// Tree entries land at one orientation chosen by Kruskal's tie order; compare both sides at once.
MatrixXf folded(const MatrixXf &m) { return m + m.transpose(); }
MatrixXi folded(const MatrixXi &m) { return m + m.transpose(); }

} // namespace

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
  EXPECT_EQ(links, (expected.array() != 0).cast<int>().matrix());

  // More columns than rows: the columns are vertices of their own.
  const MatrixXf wide{{1, 0.9f, 0.2f}, {0.3f, 1, 0.8f}};
  const auto [wide_weights, wide_links] = nodara::mst::minimum_spanning_tree(wide, false, true);
  EXPECT_TRUE(same_values(wide_weights, MatrixXf{{0, 0.9f, 0}, {0, 0, 0.8f}}));
  EXPECT_EQ(wide_links, (MatrixXi{{0, 1, 0}, {0, 0, 1}}));
}

TEST(MinimumSpanningTree, SpansEvenWithoutConnections) {
  for (bool invert : {true, false}) {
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
  const auto [near_weights, near_links] = nodara::mst::minimum_spanning_tree(rows, true, false);
  EXPECT_TRUE(same_values(near_weights, MatrixXf{{0, 0}, {0, 0}, {1, std::sqrt(18.0f)}}));
  EXPECT_EQ(near_links, (MatrixXi{{0, 0}, {0, 0}, {1, 1}}));

  const auto [far_weights, far_links] = nodara::mst::minimum_spanning_tree(rows, true, true);
  EXPECT_NEAR(far_weights(2, 1), 1 / std::sqrt(18.0f), 1e-6f);
  EXPECT_NEAR(far_weights(0, 1) + far_weights(1, 0), 0.2f, 1e-6f);
  EXPECT_EQ(far_links.sum(), 2);
}

TEST(MinimumSpanningTree, OddShapes) {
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

TEST(TreeEntries, LinksAndWeightsInRowOrder) {
  const MatrixXf T{{0, 2}, {NaN, 0}};
  EXPECT_EQ(nodara::mst::links(T), (MatrixXi{{0, 1}, {1, 0}}));
  EXPECT_TRUE(same_values(nodara::mst::weights(T), ArrayXf{{2, NaN}}));
  const MatrixXf wide{{0, 0, -1}, {4, 0, 5}};
  EXPECT_EQ(nodara::mst::links(wide), (MatrixXi{{0, 2}, {1, 0}, {1, 2}}));
  EXPECT_TRUE(same_values(nodara::mst::weights(wide), ArrayXf{{-1, 4, 5}}));
  for (const MatrixXf &none : {MatrixXf(MatrixXf::Zero(2, 2)), MatrixXf(0, 0)}) {
    EXPECT_EQ(nodara::mst::links(none).rows(), 0);
    EXPECT_EQ(nodara::mst::links(none).cols(), 2);
    EXPECT_EQ(nodara::mst::weights(none).size(), 0);
  }
}

TEST(DistanceMatrix, EuclideanDistancesBetweenRows) {
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf{{0, 0}, {3, 4}}), MatrixXf{{0, 5}, {5, 0}}));
  const MatrixXf three{{1, 2, 3}, {1, 2, 3}, {4, 6, 3}};
  EXPECT_TRUE(same_values(nodara::distance_matrix(three), MatrixXf{{0, 0, 5}, {0, 0, 5}, {5, 5, 0}}, 1e-3f));
  // Rows without coordinates all sit at one point.
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf(3, 0)), MatrixXf::Zero(3, 3)));
  EXPECT_TRUE(same_values(nodara::distance_matrix(MatrixXf(0, 3)), MatrixXf(0, 0)));
}

TEST(DistanceMatrix, CancellationGivesNoNaN) {
  // Large, nearly equal rows: G(i,i) + G(j,j) - 2 G(i,j) cancels to tiny values of either sign.
  MatrixXf X(6, 5);
  for (Eigen::Index i = 0; i < X.rows(); ++i)
    for (Eigen::Index j = 0; j < X.cols(); ++j)
      X(i, j) = 1000.1f + 0.37f * j + 1e-4f * (i % 2);
  const MatrixXf D = nodara::distance_matrix(X);
  EXPECT_FALSE(D.hasNaN()) << D;
  EXPECT_TRUE((D.array() >= 0).all());
  EXPECT_LT(D.maxCoeff(), 1.0f);
}
