/*
 * Tests the stats routines: from_raw, which builds a matrix from an array of row pointers, then
 * column means and sample deviations, and covariance, correlation and partial correlation between
 * rows. Small hand-worked cases pin down what empty, single-observation and constant inputs give,
 * whether NaN, signed zero or an empty matrix. The last test fills rows with correlated random
 * data from a fixed seed and writes them into a Python script. It runs numpy through
 * /usr/bin/python3 and compares each printed result line within a tolerance, so it needs python3
 * with numpy and popen.
 */
#include "stats.h"

#include "matrix_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Eigen::MatrixXf;
using Eigen::VectorXf;

// On an empty matrix all() holds vacuously, so this is also true for zero entries.
bool all_nan(const MatrixXf &m) { return m.array().isNaN().all(); }

TEST(Stats, FromRawCopiesRowArrays) {
  const float a[] = {1, 2, 3}, b[] = {4, 5, 6};
  const float *rows[] = {a, b};
  const MatrixXf m = stats::from_raw(rows, 2, 3);
  EXPECT_EQ(m, rows_of({{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(m(1, 2), 6);

  const float *unread[] = {nullptr, nullptr}; // must not be dereferenced without columns
  const MatrixXf no_columns = stats::from_raw(unread, 2, 0);
  EXPECT_EQ(no_columns.rows(), 2);
  EXPECT_EQ(no_columns.cols(), 0);
  // With zero rows the row array itself may be null, and the column count still sets the shape.
  const MatrixXf no_rows = stats::from_raw(nullptr, 0, 5);
  EXPECT_EQ(no_rows.rows(), 0);
  EXPECT_EQ(no_rows.cols(), 5);
}

// Rows scattered through one block at unaligned starts, as time courses lie in a data block, and
// shapes on both sides of the sizes that the copy works in (lines of 16 values, pages of 1024).
TEST(Stats, FromRawCopiesEveryValueOfOddShapes) {
  struct Shape {
    unsigned rows, cols;
  };
  const Shape shapes[] = {{1, 1}, {15, 3}, {16, 16}, {17, 1}, {33, 17}, {40, 300}, {600, 301}};
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.cols));
    // Worked example: for 40 x 300 the stride is 905 floats, and none of the listed shapes gives a
    // multiple of 16.
    const std::size_t stride = 3 * std::size_t(shape.cols) + 5; // rows apart, never line-aligned
    // The 212 leading floats put the first row start off any boundary, and the values k + 0.25
    // make every float distinct, so a value copied from the wrong place shows up.
    std::vector<float> block(212 + stride * shape.rows);
    for (std::size_t k = 0; k < block.size(); ++k)
      block[k] = static_cast<float>(k) + 0.25f;
    // Negative zero and NaN are planted near the start of the rows, so the copy must keep their
    // exact bits.
    block[212] = -0.0f;
    block[213 % block.size()] = std::numeric_limits<float>::quiet_NaN();
    std::vector<const float *> rows;
    for (unsigned i = 0; i < shape.rows; ++i)
      rows.push_back(block.data() + 212 + stride * (shape.rows - 1 - i)); // later rows lie lower
    const MatrixXf m = stats::from_raw(rows.data(), shape.rows, shape.cols);
    ASSERT_EQ(m.rows(), shape.rows);
    ASSERT_EQ(m.cols(), shape.cols);
    unsigned wrong = 0;
    for (unsigned i = 0; i < shape.rows; ++i)
      for (unsigned j = 0; j < shape.cols; ++j)
        wrong += std::memcmp(&m(i, j), rows[i] + j, sizeof(float)) != 0;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(Stats, ColumnMeansAndDeviations) {
  const MatrixXf m = rows_of({{1, 2}, {3, 4}});
  EXPECT_EQ(stats::mean(m), (VectorXf(2) << 2, 3).finished());
  // Sample deviation: column {1, 3} has mean 2, squared deviations summing to 2, divided by n - 1
  // = 1, giving sqrt(2).
  EXPECT_FLOAT_EQ(stats::stddev(m)(0), 1.4142135f);
  EXPECT_FLOAT_EQ(stats::stddev(m)(1), 1.4142135f);

  EXPECT_TRUE(stats::mean(MatrixXf(0, 3)).array().isNaN().all());
  const VectorXf no_rows = stats::stddev(MatrixXf(0, 3));
  ASSERT_EQ(no_rows.size(), 3);
  // Zero rows give a negative zero per column rather than NaN.
  EXPECT_TRUE(no_rows(0) == 0 && std::signbit(no_rows(0)));
  // With one row, n - 1 is zero, so every deviation is NaN.
  EXPECT_TRUE(stats::stddev(rows_of({{1, 2, 3}})).array().isNaN().all());
  EXPECT_EQ(stats::mean(MatrixXf(4, 0)).size(), 0);
  EXPECT_EQ(stats::stddev(MatrixXf(4, 0)).size(), 0);
}

TEST(Stats, CovarianceBetweenRows) {
  // Rows are variables and columns observations: {1,2,3} has variance 1, {2,4,6} variance 4, and
  // their covariance is 2.
  EXPECT_EQ(stats::cov(rows_of({{1, 2, 3}, {2, 4, 6}})), rows_of({{1, 2}, {2, 4}}));
  EXPECT_TRUE(all_nan(stats::cov(rows_of({{1}, {2}}))));
  EXPECT_EQ(stats::cov(MatrixXf(0, 4)).size(), 0);
}

TEST(Stats, CorrelationOfSmallCases) {
  const MatrixXf same_direction = stats::corr(rows_of({{1, 2, 3}, {2, 4, 6}}));
  const MatrixXf opposite = stats::corr(rows_of({{1, 2, 3}, {3, 2, 1}}));
  for (Eigen::Index k = 0; k < 4; ++k) {
    // Single-precision rounding leaves the results just below 1. In column-major data, indices 0
    // and 3 are the diagonal.
    EXPECT_FLOAT_EQ(same_direction.data()[k], 0.99999988f);
    EXPECT_FLOAT_EQ(opposite.data()[k], k == 0 || k == 3 ? 0.99999988f : -0.99999988f);
  }

  // A constant row poisons its own row and column, and nothing else.
  const MatrixXf constant = stats::corr(rows_of({{1, 2, 3}, {5, 5, 5}}));
  EXPECT_FLOAT_EQ(constant(0, 0), 0.99999988f);
  EXPECT_TRUE(std::isnan(constant(0, 1)) && std::isnan(constant(1, 0)) && std::isnan(constant(1, 1)));
  // An all-zero row is constant too and poisons row and column 0 in the same way.
  const MatrixXf zeros = stats::corr(rows_of({{0, 0, 0, 0}, {1, 3, 2, 5}, {2, 1, 2, 1}}));
  EXPECT_TRUE(zeros.row(0).array().isNaN().all() && zeros.col(0).array().isNaN().all());
  EXPECT_FALSE(zeros.bottomRightCorner(2, 2).array().isNaN().any());

  EXPECT_TRUE(all_nan(stats::corr(rows_of({{1}, {2}, {3}}))));
  const MatrixXf none = stats::corr(MatrixXf(0, 7));
  EXPECT_EQ(none.rows(), 0);
  EXPECT_EQ(none.cols(), 0);
  // Rows without observations: an orderly all-NaN answer.
  const MatrixXf no_columns = stats::corr(MatrixXf(3, 0));
  EXPECT_EQ(no_columns.rows(), 3);
  EXPECT_TRUE(all_nan(no_columns));
}

TEST(Stats, PartialCorrelationOfTwoRowsIsTheirCorrelation) {
  const MatrixXf m = rows_of({{1, 4, 2, 8, 5}, {2, 3, 3, 6, 4}});
  const MatrixXf r = stats::corr(m);
  const MatrixXf p = stats::partial_corr(m);
  EXPECT_NEAR(p(0, 1), r(0, 1), 1e-5);
  EXPECT_NEAR(p(1, 0), r(1, 0), 1e-5);
  // The diagonal holds -1, matching the value the numpy script below puts there.
  EXPECT_FLOAT_EQ(p(0, 0), -1);
  EXPECT_FLOAT_EQ(p(1, 1), -1);
  EXPECT_EQ(stats::partial_corr(MatrixXf(0, 3)).size(), 0);
}

// ---------------------------------------------------------------- against numpy

std::string run_python(const std::string &script) {
  // The script goes to a file in the test temp directory and is run from there. All of its
  // standard output is gathered.
  const std::string file = ::testing::TempDir() + "stats_oracle.py";
  std::ofstream(file) << script;
  FILE *pipe = popen(("/usr/bin/python3 " + file).c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    out.append(buf, got);
  // A nonzero exit status fails the test and prints the output, but the output is still returned.
  EXPECT_EQ(pclose(pipe), 0) << out;
  return out;
}

std::string python_matrix(const MatrixXf &m) {
  std::ostringstream s;
  // Nine significant digits round-trip a float, so numpy sees exactly the values the C++ side
  // uses.
  s.precision(9);
  s << "np.array([";
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    s << "[";
    for (Eigen::Index j = 0; j < m.cols(); ++j)
      s << m(i, j) << ",";
    s << "],";
  }
  s << "], dtype=np.float64)";
  return s.str();
}

std::vector<double> numbers(const std::string &text) {
  std::istringstream s(text);
  std::vector<double> v;
  double x;
  // Reading stops at the first token that is not a number.
  while (s >> x)
    v.push_back(x);
  return v;
}

void expect_near(const MatrixXf &ours, const std::vector<double> &oracle, double tolerance,
                 const char *what) {
  // np.ravel gives row-major order, while Eigen matrices default to column-major, so each entry is
  // found at i * cols + j.
  ASSERT_EQ(static_cast<std::size_t>(ours.size()), oracle.size()) << what;
  for (Eigen::Index i = 0; i < ours.rows(); ++i)
    for (Eigen::Index j = 0; j < ours.cols(); ++j)
      EXPECT_NEAR(ours(i, j), oracle[static_cast<std::size_t>(i * ours.cols() + j)], tolerance)
          << what << " (" << i << ", " << j << ")";
}

TEST(Stats, AgreeWithNumpyOnCorrelatedRows) {
  // Rows sharing a common signal, so correlations and partial correlations are far from zero.
  std::mt19937 random(11);
  std::normal_distribution<float> normal;
  // Row r carries (r % 3) times the shared signal, so rows 0, 3 and 6 share none. Each row also
  // gets noise of scale 0.7 and an offset of 3 + r.
  const Eigen::Index n = 8, count = 60;
  MatrixXf m(n, count);
  for (Eigen::Index k = 0; k < count; ++k) {
    const float shared = normal(random);
    for (Eigen::Index r = 0; r < n; ++r)
      m(r, k) = 3 + (r % 3) * shared + normal(random) * 0.7f + r;
  }
  // The script prints five lines in a fixed order: means, ddof=1 deviations, covariance,
  // correlation and partial correlation. They are read back in that order.
  const std::string out =
      run_python("import numpy as np\n"
                 "m = " +
                 python_matrix(m) +
                 "\n"
                 "def show(a): print(' '.join('%.17g' % v for v in np.ravel(a)))\n"
                 "show(np.mean(m, axis=0))\n"
                 "show(np.std(m, axis=0, ddof=1))\n"
                 "show(np.cov(m))\n"
                 "show(np.corrcoef(m))\n"
                 // Partial correlation from the residuals of regressing each
                 // row of a pair on all the other rows.
                 "n = m.shape[0]\n"
                 "p = np.empty((n, n))\n"
                 "for i in range(n):\n"
                 "  for j in range(n):\n"
                 "    if i == j: p[i, j] = -1; continue\n"
                 "    others = [k for k in range(n) if k not in (i, j)]\n"
                 "    z = np.column_stack([np.ones(m.shape[1])] + [m[k] for k in others])\n"
                 "    ri = m[i] - z @ np.linalg.lstsq(z, m[i], rcond=None)[0]\n"
                 "    rj = m[j] - z @ np.linalg.lstsq(z, m[j], rcond=None)[0]\n"
                 "    p[i, j] = np.corrcoef(ri, rj)[0, 1]\n"
                 "show(p)\n");
  std::istringstream lines(out);
  std::string mean_line, sd_line, cov_line, corr_line, partial_line;
  std::getline(lines, mean_line);
  std::getline(lines, sd_line);
  std::getline(lines, cov_line);
  std::getline(lines, corr_line);
  std::getline(lines, partial_line);
  // Mean and deviation are vectors, so they are transposed into one-row matrices for expect_near.
  expect_near(MatrixXf(stats::mean(m).transpose()), numbers(mean_line), 1e-4, "mean");
  expect_near(MatrixXf(stats::stddev(m).transpose()), numbers(sd_line), 1e-4, "stddev");
  expect_near(stats::cov(m), numbers(cov_line), 1e-4, "cov");
  // Correlations are bounded by 1, which allows a tighter tolerance than the other results.
  expect_near(stats::corr(m), numbers(corr_line), 1e-5, "corr");
  expect_near(stats::partial_corr(m), numbers(partial_line), 1e-4, "partial_corr");
}

} // namespace
