// A strength of -0 is no connection, exactly as 0 is: every function that tests a weight against 0
// or inverts it gives, on a matrix holding -0, the result (and the printed text) that it gives with
// +0 in those places, bit for bit. 1 / -0 = -inf once made such a matrix a negative cycle.
#include "nodara/measures.h"
#include "nodara/mst.h"
#include "nodara/paths.h"
#include "nodara/utils.h"

#include "matrix_literal.h"
#include "measure_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Eigen::MatrixXf;
using measure_testing::CapturedStdout;
using measure_testing::NaN;

namespace {

// What a call gave: its shape, its values as bits (every NaN as one pattern) and what it printed.
struct Outcome {
  // Rows then columns of each matrix added, in the order added, so outcomes with differently sized
  // matrices differ even if their bits happen to line up.
  std::vector<Eigen::Index> shape;
  // Bits rather than floats, because float comparison treats -0 and +0 as equal and NaN as unequal
  // to itself, which would hide or invent exactly the differences this test looks for.
  std::vector<std::uint32_t> bits;
  std::string printed;
  // Shapes, bit patterns in order and printed text must all agree for two outcomes to count as the
  // same.
  bool operator==(const Outcome &o) const {
    return shape == o.shape && bits == o.bits && printed == o.printed;
  }
};

// Every NaN collapses to one pattern so its sign or payload never counts as a difference; every
// other value keeps its exact bits, so -0.0f gives 0x80000000 and 0.0f gives 0.
std::uint32_t bits_of(float v) {
  if (std::isnan(v))
    return 0x7fc00000u;
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Appends one matrix's shape and its values in column-major order; a call may add several matrices
// to one outcome, each with its own shape pair, and integer matrices are compared through their
// float bits.
template <typename M> void add(Outcome &o, const M &m) {
  o.shape.push_back(m.rows());
  o.shape.push_back(m.cols());
  for (Eigen::Index j = 0; j < m.cols(); ++j)
    for (Eigen::Index i = 0; i < m.rows(); ++i)
      o.bits.push_back(bits_of(static_cast<float>(m(i, j))));
}

using Call = std::function<void(const MatrixXf &, Outcome &)>;

// The capture is created before the call and read after it, so whatever the call writes while it
// runs ends up in printed.
Outcome outcome_of(const Call &call, const MatrixXf &W) {
  Outcome o;
  CapturedStdout out;
  call(W, o);
  o.printed = out.text();
  return o;
}

// Only builds the failure message: each bit pattern as a decimal integer, then a bar and the
// printed text.
std::string text_of(const Outcome &o) {
  std::string s;
  for (auto b : o.bits)
    s += std::to_string(b) + " ";
  return s + "| " + o.printed;
}

// The test v == 0.0f is true for -0 as well as +0, so each zero of either sign becomes +0, while
// NaN (never equal to 0) and all other values stay; W is taken by value, so the caller's matrix
// keeps its -0.
MatrixXf positive_zeros(MatrixXf W) {
  for (Eigen::Index k = 0; k < W.size(); ++k)
    if (W.data()[k] == 0.0f)
      W.data()[k] = 0.0f;
  return W;
}

// Negative zero, written z in the matrices below.
constexpr float z = -0.0f;

} // namespace

TEST(NegativeZero, IsNoConnectionWhereverAWeightIsTestedOrInverted) {
  // Cases place -0 off the diagonal, on it, in one triangle only, beside NaN and a negative value,
  // in every entry and in a 1 x 1 matrix.
  const std::vector<std::pair<const char *, MatrixXf>> matrices = {
      {"three nodes, -0 between 0 and 2", rows_of({{0, 0.5f, z}, {0.5f, 0, 0.25f}, {z, 0.25f, 0}})},
      {"-0 on the diagonal", rows_of({{z, 0.5f, 1}, {0.5f, z, 0.25f}, {1, 0.25f, z}})},
      {"-0 in one triangle only",
       rows_of({{1, z, 0.8f, 0}, {0, 1, z, 0.3f}, {0.8f, 0, 1, z}, {0, 0.3f, 0, 1}})},
      {"-0 beside NaN and a negative strength below",
       rows_of({{1, NaN, z, 0.5f}, {NaN, 1, 0.4f, z}, {z, 0.4f, 1, 0.9f}, {-0.5f, z, 0.9f, 1}})},
      {"nothing but -0", MatrixXf::Constant(3, 3, z)},
      {"a lone -0", rows_of({{z}})},
  };
  using namespace nodara;
  // Each entry wraps one function and records its result; is_symmetric's bool is pushed directly
  // as 0 or 1.
  const std::vector<std::pair<const char *, Call>> calls = {
      {"shortest_paths", [](const MatrixXf &W, Outcome &o) { add(o, shortest_paths(W, false)); }},
      {"shortest_paths inverted", [](const MatrixXf &W, Outcome &o) { add(o, shortest_paths(W, true)); }},
      {"nodal_global_efficiency", [](const MatrixXf &W, Outcome &o) { add(o, nodal_global_efficiency(W)); }},
      {"local_efficiency", [](const MatrixXf &W, Outcome &o) { add(o, local_efficiency(W)); }},
      {"adjacency_binary_matrix",
       [](const MatrixXf &W, Outcome &o) { add(o, adjacency_binary_matrix(W, false)); }},
      {"adjacency_binary_matrix symmetric",
       [](const MatrixXf &W, Outcome &o) { add(o, adjacency_binary_matrix(W, true)); }},
      {"cuberoot", [](const MatrixXf &W,
                      Outcome &o) { add(o, MatrixXf(W.unaryExpr([](float w) { return cuberoot(w); }))); }},
      {"degree", [](const MatrixXf &W, Outcome &o) { add(o, degree(W)); }},
      {"clustering_coeff", [](const MatrixXf &W, Outcome &o) { add(o, clustering_coeff(W)); }},
      {"links", [](const MatrixXf &W, Outcome &o) { add(o, mst::links(W)); }},
      {"weights", [](const MatrixXf &W, Outcome &o) { add(o, mst::weights(W)); }},
      {"is_symmetric", [](const MatrixXf &W, Outcome &o) { o.bits.push_back(is_symmetric(W)); }},
      {"filter_matrix around 0", [](const MatrixXf &W, Outcome &o) { add(o, filter_matrix(W, -1, 1)); }},
      {"filter_matrix from 0", [](const MatrixXf &W, Outcome &o) { add(o, filter_matrix(W, 0, 0.5f)); }},
      {"filter_percentage_matrix",
       [](const MatrixXf &W, Outcome &o) { add(o, filter_percentage_matrix(W, 0.75f, false)); }},
      {"filter_percentage_matrix, no diagonal",
       [](const MatrixXf &W, Outcome &o) { add(o, filter_percentage_matrix(W, 1, true)); }},
  };
  // Copied into entries with std::string names so the generated spanning-tree names can be
  // appended.
  std::vector<std::pair<std::string, Call>> all(calls.begin(), calls.end());
  // All four combinations of the distance and invert flags.
  for (const bool use_distance : {false, true})
    for (const bool invert : {false, true})
      all.emplace_back("minimum_spanning_tree" + std::string(use_distance ? " over distances" : "") +
                           (invert ? " inverted" : ""),
                       [use_distance, invert](const MatrixXf &W, Outcome &o) {
                         // Both parts of the returned pair are recorded, so a difference in either
                         // is caught.
                         const auto tree = mst::minimum_spanning_tree(W, use_distance, invert);
                         add(o, tree.first);
                         add(o, tree.second);
                       });
  for (const auto &[matrix, W] : matrices)
    for (const auto &[function, call] : all) {
      // Both runs use the same call and a matrix that differs only in the sign of its zeros, so
      // any mismatch is caused by -0.
      const Outcome with_negative = outcome_of(call, W), with_positive = outcome_of(call, positive_zeros(W));
      EXPECT_TRUE(with_negative == with_positive)
          << function << " of " << matrix << "\n  -0: " << text_of(with_negative)
          << "\n  +0: " << text_of(with_positive);
    }
}

// The matrix of the report: with -0 between nodes 0 and 2 the paths run through node 1.
TEST(NegativeZero, LeavesThePathsThroughTheOtherNodes) {
  // The same matrix as the first case of the previous test.
  const MatrixXf W = rows_of({{0, 0.5f, z}, {0.5f, 0, 0.25f}, {z, 0.25f, 0}});
  CapturedStdout out;
  // Lengths 2 (0-1) and 4 (1-2), so 6 from 0 to 2.
  EXPECT_TRUE(measure_testing::same_values(nodara::shortest_paths(W, false),
                                           rows_of({{1, 2, 6}, {0, 1, 4}, {0, 0, 1}})));
  // Each node's value is the mean of its efficiencies (inverse lengths) to the other two nodes:
  // node 0 has 1/2 and 1/6, node 1 has 1/2 and 1/4, node 2 has 1/6 and 1/4.
  EXPECT_TRUE(measure_testing::same_values(
      nodara::nodal_global_efficiency(W).matrix(),
      rows_of({{(0.5f + 1 / 6.0f) / 2}, {(0.5f + 0.25f) / 2}, {(1 / 6.0f + 0.25f) / 2}})));
}
