/*
 * Tests nodara's matrix utilities: the symmetry check, filtering to a closed band of values,
 * keeping the largest share of entries, and comparing shapes. The filter tests compare results
 * with `same`, an exact NaN-aware match, because kept entries must be copies of the input. The
 * randomized tests check ranking properties and counts rather than whole expected matrices.
 */
#include "nodara/utils.h"

#include "matrix_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Eigen::MatrixXf;
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// NaN-aware exact comparison: a filter copies values, it never computes new ones.
::testing::AssertionResult same(const MatrixXf &got, const MatrixXf &want) {
  if (got.rows() != want.rows() || got.cols() != want.cols())
    return ::testing::AssertionFailure()
           << "shape " << got.rows() << "x" << got.cols() << ", want " << want.rows() << "x" << want.cols();
  for (Eigen::Index i = 0; i < got.rows(); ++i)
    for (Eigen::Index j = 0; j < got.cols(); ++j) {
      const float g = got(i, j), w = want(i, j);
      // g == w alone would fail on NaN, because NaN never equals itself.
      if (!(g == w || (std::isnan(g) && std::isnan(w))))
        return ::testing::AssertionFailure()
               << "at (" << i << ", " << j << ") " << g << ", want " << w << "\n"
               << got;
    }
  return ::testing::AssertionSuccess();
}

// Holds two equal off-diagonal maxima, so the cases can show how ties are broken.
const MatrixXf unequal_pair = rows_of({{0.1f, 0.9f}, {0.9f, 0.3f}});

} // namespace

TEST(IsSymmetric, ComparesMirroredEntries) {
  struct Case {
    std::string name;
    MatrixXf W;
    bool want;
  };
  MatrixXf wide_range =
      rows_of({{0, 1e8f, 1, 3.3f}, {1e8f, 0, -1e8f, 1e-7f}, {1, -1e8f, 5, 7}, {3.3f, 1e-7f, 7, 0}});
  MatrixXf random_symmetric = MatrixXf::Random(40, 40) * 1000.0f;
  // Adding the transpose gives each mirrored pair the same float sum, because float addition is
  // commutative. Exact equality therefore holds.
  random_symmetric = (random_symmetric + random_symmetric.transpose()).eval();
  MatrixXf one_entry_off = random_symmetric;
  // Moving one entry by a single ulp breaks only the pair (31, 7) and (7, 31).
  one_entry_off(31, 7) = std::nextafter(one_entry_off(31, 7), inf_f);
  // The cases demand exact equality. A mirrored NaN pair fails because NaN compares unequal, while
  // a lone diagonal NaN passes. Equal triangle sums are not enough: the 3×3 case has the same sums
  // but different mirrored entries.
  const std::vector<Case> cases = {
      {"empty", MatrixXf(0, 0), true},
      {"single NaN on the diagonal", rows_of({{nan_f}}), true},
      {"equal triangle sums but mirrored entries differ", rows_of({{0, 1, 2}, {2, 0, 0}, {1, 0, 0}}), false},
      {"2x2 asymmetric", rows_of({{0, 1}, {2, 0}}), false},
      {"2x3 is not square", rows_of({{0, 1, 2}, {1, 0, 3}}), false},
      {"mirrored NaN pair", rows_of({{0, nan_f}, {nan_f, 0}}), false},
      {"mirrored infinities", rows_of({{0, inf_f}, {inf_f, 0}}), true},
      {"symmetric with values that do not cancel in a sum", wide_range, true},
      {"random symmetric 40x40", random_symmetric, true},
      {"one entry one ulp off", one_entry_off, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(nodara::is_symmetric(c.W), c.want) << c.name;
}

TEST(FilterMatrix, KeepsTheClosedBand) {
  struct Case {
    std::string name;
    MatrixXf W;
    float low, high;
    MatrixXf want;
  };
  // Values with low ≤ v ≤ high are kept and all others become 0, including NaN. When low > high,
  // nothing is kept.
  const std::vector<Case> cases = {
      {"both bounds inclusive", rows_of({{-1, 0.2f, 0.5f, 0.9f}}), 0.2f, 0.5f, rows_of({{0, 0.2f, 0.5f, 0}})},
      {"NaN becomes 0", rows_of({{nan_f, 0.3f}, {0.3f, nan_f}}), -1, 1, rows_of({{0, 0.3f}, {0.3f, 0}})},
      {"empty band", rows_of({{0.1f, 0.2f}, {0.3f, 0.4f}}), 0.5f, 0.2f, rows_of({{0, 0}, {0, 0}})},
      {"infinite bounds keep everything but NaN", rows_of({{-inf_f, -3, nan_f}, {inf_f, 7, 0}}), -inf_f,
       inf_f, rows_of({{-inf_f, -3, 0}, {inf_f, 7, 0}})},
      {"negative band", rows_of({{-0.8f, -0.4f}, {0.4f, 0.8f}}), -0.5f, -0.1f, rows_of({{0, -0.4f}, {0, 0}})},
      {"empty matrix", MatrixXf(0, 3), 0, 1, MatrixXf(0, 3)},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(same(nodara::filter_matrix(c.W, c.low, c.high), c.want)) << c.name;
}

TEST(FilterPercentageMatrix, KeepsTheLargestShare) {
  struct Case {
    std::string name;
    MatrixXf W;
    float fraction;
    bool exclude_diagonal;
    MatrixXf want;
  };
  // The count is floor(n²·fraction), and the largest entries are kept, with ties taken in
  // row-major order. When the diagonal is excluded, the count still refers to n² but only
  // off-diagonal entries are candidates. For example, {{5, 1}, {2, 6}} at 0.25 gives floor(1) = 1,
  // and the larger candidate, 2, is kept. NaN ranks below −∞, and a non-square input comes back
  // unchanged.
  const std::vector<Case> cases = {
      {"half keeps both 0.9", unequal_pair, 0.5f, false, rows_of({{0, 0.9f}, {0.9f, 0}})},
      {"a quarter keeps the first 0.9 in row-major order", unequal_pair, 0.25f, false,
       rows_of({{0, 0.9f}, {0, 0}})},
      {"count beyond the off-diagonal candidates", unequal_pair, 0.75f, true,
       rows_of({{0, 0.9f}, {0.9f, 0}})},
      {"count refers to all n^2 entries with the diagonal excluded", rows_of({{5, 1}, {2, 6}}), 0.25f, true,
       rows_of({{0, 0}, {2, 0}})},
      {"fraction 1 keeps everything", unequal_pair, 1.0f, false, unequal_pair},
      {"huge fraction keeps every candidate", unequal_pair, 1e12f, true, rows_of({{0, 0.9f}, {0.9f, 0}})},
      {"infinite fraction keeps everything", unequal_pair, inf_f, false, unequal_pair},
      {"NaN fraction keeps nothing", unequal_pair, nan_f, false, rows_of({{0, 0}, {0, 0}})},
      {"negative fraction keeps nothing", unequal_pair, -0.5f, false, rows_of({{0, 0}, {0, 0}})},
      {"count rounding down to 0 keeps nothing", unequal_pair, 0.2f, false, rows_of({{0, 0}, {0, 0}})},
      {"negative values rank below zero", rows_of({{-0.5f, -1}, {-2, 0}}), 0.5f, false,
       rows_of({{-0.5f, 0}, {0, 0}})},
      {"NaN ranks below every number", rows_of({{nan_f, -inf_f}, {1, nan_f}}), 0.5f, false,
       rows_of({{0, -inf_f}, {1, 0}})},
      {"NaN taken last, in row-major order", rows_of({{nan_f, -5}, {1, nan_f}}), 0.75f, false,
       rows_of({{nan_f, -5}, {1, 0}})},
      {"2x3 is returned unchanged", rows_of({{1, 2, 3}, {4, 5, 6}}), 0.5f, false,
       rows_of({{1, 2, 3}, {4, 5, 6}})},
      {"empty matrix", MatrixXf(0, 0), 0.5f, false, MatrixXf(0, 0)},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(same(nodara::filter_percentage_matrix(c.W, c.fraction, c.exclude_diagonal), c.want))
        << c.name;
}

TEST(FilterPercentageMatrix, CountIsTheFloatProductAsTyped) {
  // 100 x 0.29f is 28.99999917 in exact arithmetic but 29 in float: a user asking for 29% of a
  // 10 x 10 matrix gets 29 entries.
  MatrixXf W(10, 10);
  // Distinct values 1 to 100, so keeping the 29 largest leaves exactly 72 to 100.
  for (Eigen::Index k = 0; k < W.size(); ++k)
    W.data()[k] = static_cast<float>(k + 1);
  const MatrixXf R = nodara::filter_percentage_matrix(W, 0.29f, false);
  EXPECT_EQ((R.array() != 0).count(), 29);
  EXPECT_EQ(R.maxCoeff(), 100.0f);
  // Dropped entries become +∞ here, so the minimum is taken over the kept values only.
  EXPECT_EQ((R.array() == 0).select(inf_f, R).minCoeff(), 72.0f);
}

TEST(FilterPercentageMatrix, KeptEntriesOutrankDroppedOnes) {
  std::mt19937 engine(7);
  std::normal_distribution<float> value;
  const Eigen::Index n = 37;
  MatrixXf W(n, n);
  for (Eigen::Index k = 0; k < W.size(); ++k)
    W.data()[k] = value(engine);
  for (bool exclude : {false, true})
    for (float fraction : {0.05f, 0.3f, 0.77f}) {
      const MatrixXf R = nodara::filter_percentage_matrix(W, fraction, exclude);
      float smallest_kept = inf_f, largest_dropped = -inf_f;
      Eigen::Index kept = 0;
      for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j) {
          // With the diagonal excluded, every diagonal entry must come back 0.
          if (exclude && i == j) {
            EXPECT_EQ(R(i, j), 0.0f);
            continue;
          }
          if (R(i, j) != 0.0f) {
            EXPECT_EQ(R(i, j), W(i, j));
            smallest_kept = std::min(smallest_kept, W(i, j));
            ++kept;
          } else {
            largest_dropped = std::max(largest_dropped, W(i, j));
          }
        }
      // The float product is floored: 1369·0.05 gives 68. Even at 0.77, floor(1054.13) = 1054 is
      // below the 1332 off-diagonal candidates, so excluding the diagonal never caps the count.
      const auto want = static_cast<Eigen::Index>(std::floor(static_cast<float>(n * n) * fraction));
      EXPECT_EQ(kept, want) << fraction << " " << exclude;
      // Every kept value must rank strictly above every dropped one, which relies on the drawn
      // values being distinct.
      EXPECT_GT(smallest_kept, largest_dropped) << fraction << " " << exclude;
    }
}

TEST(AreEqualSize, ComparesRowsAndColumns) {
  struct Case {
    Eigen::Index ra, ca, rb, cb;
    bool want;
  };
  // 2×3 against 3×2 has the same number of entries but unequal shapes. Both rows and columns must
  // match.
  const std::vector<Case> cases = {
      {2, 3, 3, 2, false}, {0, 0, 0, 0, true}, {2, 3, 2, 3, true}, {0, 3, 0, 2, false}, {4, 4, 4, 5, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(nodara::are_equal_size(MatrixXf(c.ra, c.ca), MatrixXf(c.rb, c.cb)), c.want)
        << c.ra << "x" << c.ca << " vs " << c.rb << "x" << c.cb;
}
